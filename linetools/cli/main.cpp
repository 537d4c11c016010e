// linetool: the line tools' runs for shells, scripts and pipes.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

#include "linetools/cli/CommandLine.h"
#include "linetools/cli/ProgressDisplay.h"
#include "linetools/cli/SignalWatch.h"
#include "linetools/core/Filter.h"
#include "linetools/core/KeywordEncodings.h"
#include "linetools/core/LineList.h"
#include "linetools/engine/CommandRuns.h"
#include "linetools/engine/RequestRuns.h"
#include "os/FileError.h"
#include "os/Paths.h"
#include "os/WriteTarget.h"
#ifdef LINETOOL_RANKS
#include "linetools/engine/cluster/RanksRun.h"
#endif

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

// Falls back to 1 GiB when the system does not tell its page count or page size.
std::uint64_t HalfThePhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

// A TMPDIR that is set but empty counts as unset.
std::string SystemTemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// The folder given on the command line wins, even when it differs from the output's; the system's
// folder is the last resort.
std::string TemporaryFolderFor(const linecli::CommandLine& line) {
  if (line.temporaryFolder) return *line.temporaryFolder;
  // Beside the output, unless it is an open descriptor such as /dev/stdout or in a folder the
  // user cannot write.
  if (line.output && os::ResolveWriteTarget(*line.output).descriptor < 0 &&
      access(os::FolderOf(*line.output).c_str(), W_OK) == 0)
    return os::FolderOf(*line.output);
  return SystemTemporaryFolder();
}

// An output file whose folder is locked is written in place once the run is whole.
std::unique_ptr<lineengine::LineOutput> OutputFor(const std::optional<std::string>& path,
                                                  const linecli::CommandLine& line,
                                                  std::string_view lineEnd) {
  // Takes the option's folder or the system's, not settings.temporaryFolder, which may be the
  // output's own folder.
  auto output = std::make_unique<lineengine::LineOutput>(
      path, lineEnd, line.temporaryFolder.value_or(SystemTemporaryFolder()));
  if (output->Staged()) std::cerr << lineengine::LineOutput::StagedNotice(*path);
  return output;
}

// Keyword files are read by the line-list rules, within the memory limit, and what their
// keywords hold is taken off the limit the run has left.
std::vector<std::string> KeywordsOf(const linecli::CommandLine& line,
                                    lineengine::RunSettings& settings) {
  std::vector<std::string> keywords = line.keywords;
  std::vector<std::string> emptyFiles;
  for (const std::string& path : line.keywordsFiles) {
    // A dash stands for standard input, and the device name also appears in the warnings below.
    const std::string name = path == "-" ? "/dev/stdin" : path;
    linecore::LineList list;
    try {
      list = linecore::LineList::LoadFromFile(name, settings.memoryLimit);
    } catch (const std::length_error& error) {
      // Adds the option's name, so that the message main prints tells the user which limit was
      // met.
      throw std::runtime_error(error.what() + std::string(", the memory limit (--memory)"));
    }
    if (const auto& nul = list.EndedByNul()) settings.WarnOfNul(name, nul->offset, nul->bytesAfter);
    // Copies the lines into strings of their own, since `list` is gone at the end of this pass.
    std::vector<std::string> own(list.begin(), list.end());
    linecore::DropBlankKeywords(own);
    if (own.empty()) emptyFiles.push_back(name);
    keywords.insert(keywords.end(), own.begin(), own.end());
  }
  // These warnings wait until all files are read, because their ending depends on whether any
  // other file or the command line gave a keyword.
  for (const std::string& name : emptyFiles)
    settings.Warn(name + " holds no keyword" +
                  (keywords.empty() ? "; no line is left out for a keyword" : ""));
  // The forms the windows look for, so that one list finds its lines in UTF-8 and GB2312 files.
  std::vector<std::string> forms = linecore::KeywordSearchForms(keywords, line.keywordEncoding);
  // The forms are held twice, here and in the run's keyword set, each with a string's and an
  // entry's bookkeeping.
  std::uint64_t held = 0;
  // A form of 36 bytes counts as 2 * (36 + 64) = 200 bytes.
  for (const std::string& form : forms) held += 2 * (form.size() + 64);
  // The subtraction is unsigned, so it is made only when it cannot wrap. Forms that take the whole
  // limit leave 1, and main's check against kLeastMemory deals with so small a rest.
  settings.memoryLimit = settings.memoryLimit > held ? settings.memoryLimit - held : 1;
  return forms;
}

// Turns every figure into text first, so that both forms print the same values. The summary goes
// to standard error, which keeps it out of lines written to standard output.
void PrintStats(const lineengine::RunCounts& counts, double seconds, linecli::Stats form) {
  const double rate = seconds > 0 ? static_cast<double>(counts.linesRead) / seconds : 0.0;
  const auto fixed = [](double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::string(text);
  };
  struct Figure {
    const char* label;
    const char* key;  // in JSON
    std::string value;
  };
  const Figure figures[] = {
      {"lines read", "lines_read", std::to_string(counts.linesRead)},
      {"lines written", "lines_written", std::to_string(counts.linesWritten)},
      {"lines removed", "lines_removed", std::to_string(counts.linesRemoved)},
      {"distinct lines", "distinct_lines", std::to_string(counts.distinct)},
      {"input bytes", "input_bytes", std::to_string(counts.inputBytes)},
      {"seconds", "seconds", fixed(seconds, 3)},
      {"lines a second", "lines_per_second", fixed(rate, 0)},
  };
  std::string text;
  for (const Figure& figure : figures) {
    // In JSON the first figure finds `text` empty and opens the object; the later ones start with
    // a comma. In plain text the values line up at column 17, so a label must not be longer than
    // that: the unsigned subtraction would wrap.
    if (form == linecli::Stats::Json)
      text += std::string(text.empty() ? "{\"" : ",\"") + figure.key + "\":" + figure.value;
    else
      text += figure.label + std::string(17 - std::strlen(figure.label), ' ') + figure.value + "\n";
  }
  if (form == linecli::Stats::Json) text += "}\n";
  std::cerr << text;
}

// The windows' runs, for calls that ask nothing beyond them.
void RunPlain(const linecli::CommandLine& line, const lineengine::RunRequest& request,
              const lineengine::RunSettings& settings, lineengine::LineOutput& output) {
  // The inputs are indexed without a check, so a sift command must come here with its files
  // present. Only uniq may have none, and then reads "-".
  switch (line.command) {
    case linecli::Command::Uniq:
      lineengine::RunUniq(line.inputs.empty() ? "-" : line.inputs[0], settings, output);
      break;
    case linecli::Command::SiftFile:
      lineengine::RunSiftFile(line.inputs[0], line.inputs[1], line.deduplicate, settings, output);
      break;
    case linecli::Command::SiftWords:
      lineengine::RunSiftWords(line.inputs[0], request.keywords, line.deduplicate, settings,
                               output);
      break;
    default:
      break;
  }
}

// A failure that a stop request brought about, such as a reader gone with the same signal, ends
// by the signal too.
void EndIfStopped(const lineengine::StopFlag& stop) {
  // Returns only when no stop was raised, since EndBy does not return. The handlers in main call
  // it before they print, so a stopped run gives no error message of its own.
  if (stop.Raised()) linecli::SignalWatch::EndBy(stop.Signal());
}

bool ShowsProgress(linecli::ProgressBar mode) {
  // Asks about standard error because the bar is drawn there; sending standard output to a file or
  // a pipe does not hide it.
  if (mode == linecli::ProgressBar::WhenTerminal) return isatty(STDERR_FILENO) == 1;
  return mode == linecli::ProgressBar::Always;
}

// On several ranks the first shows the job's progress, the others none.
bool FirstOrOnlyRank() {
#ifdef LINETOOL_RANKS
  return linecluster::FirstOrOnlyRank();
#else
  return true;
#endif
}

#ifdef LINETOOL_RANKS
// Under mpirun with several ranks: the run shared by the ranks, the summary from the first.
int RunOnRanks(const linecli::CommandLine& line, const lineengine::RunRequest& request,
               const lineengine::RunSettings& settings, const lineengine::StopFlag& stop) {
  const auto began = std::chrono::steady_clock::now();
  // Reads the clock when it is called, so the seconds run from the start of this function to that
  // call.
  const auto report = [&](const lineengine::RunCounts& counts) {
    if (line.stats == linecli::Stats::None) return;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
    PrintStats(counts, seconds.count(), line.stats);
  };
  switch (linecluster::RunOnRanks(request, line.output, settings, report,
                                  line.stats == linecli::Stats::Text)) {
    case linecluster::RanksEnd::Done:
      return kDone;
    case linecluster::RanksEnd::Failed:
      EndIfStopped(stop);
      return kFailed;
  }
  return kFailed;
}
#endif

}  // namespace

// Parses first, so that wrong usage, help and version end before the signal watcher starts a
// thread. It then fills the settings, builds the request, runs it and commits the output once the
// run is whole. The exit code is 0 for a finished run, 1 for a failed one and 2 for wrong usage; a
// run stopped by a signal ends the process by that signal instead.
int main(int argc, char** argv) {
  linecli::CommandLine line;
  try {
    line = linecli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const linecli::UsageError& error) {
    std::cerr << "linetool: " << error.what() << "\nTry 'linetool --help' for more.\n";
    return kWrongUsage;
  }
  if (line.command == linecli::Command::Help) {
    std::cout << linecli::UsageText();
    return kDone;
  }
  if (line.command == linecli::Command::Version) {
    std::cout << "linetool " LINETOOL_VERSION "\n";
    return kDone;
  }

  // A reader that goes away is reported as a failed write, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  lineengine::StopFlag stop;
  // Comes before the progress display and the run, whose threads must inherit the blocked signals.
  // It is declared after `stop` because its thread holds a reference to it: locals are destroyed
  // in reverse order, so the thread is joined before the flag goes.
  linecli::SignalWatch signals(stop);
  lineengine::RunProgress progress;
  lineengine::RunSettings settings;
  settings.memoryLimit = line.memoryLimit.value_or(HalfThePhysicalMemory());
  // hardware_concurrency may return 0 when the number is not known, hence the floor of one thread.
  settings.threads =
      line.threads.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  settings.temporaryFolder = TemporaryFolderFor(line);
  settings.stop = &stop;
  settings.progress = &progress;
  std::mutex warning;
  settings.warn = [&warning](const std::string& message) {
    const std::lock_guard<std::mutex> lock(warning);
    std::cerr << "linetool: warning: " << message << "\n";
  };

  try {
    // Lives inside the try block, so that an exception first joins the drawing thread and clears
    // the bar, and a handler prints its message on a clean line.
    std::optional<linecli::ProgressDisplay> display;
    if (ShowsProgress(line.progress) && FirstOrOnlyRank()) display.emplace(progress);
    lineengine::RunRequest request = linecli::RequestOf(line);
    // Must come before the check of the limit below, since KeywordsOf lowers settings.memoryLimit
    // by what the keywords hold.
    if (request.kind == lineengine::RunKind::SiftWords)
      request.keywords = KeywordsOf(line, settings);
    if (settings.memoryLimit < lineengine::kLeastMemory) {
      settings.Warn("the memory limit leaves less than the " +
                    std::to_string(lineengine::kLeastMemory >> 20) +
                    " MiB a run needs at the least; it may use that much");
      settings.memoryLimit = lineengine::kLeastMemory;
    }
#ifdef LINETOOL_RANKS
    // Returns before any output is opened here, since the ranks' run is given the output's path
    // and not a LineOutput.
    if (linecluster::SeveralRanks()) return RunOnRanks(line, request, settings, stop);
#endif
    auto output = OutputFor(line.output, line, request.lineEnd);
    std::unique_ptr<lineengine::LineOutput> removed;
    if (line.removed) removed = OutputFor(line.removed, line, request.lineEnd);
    const auto began = std::chrono::steady_clock::now();
    lineengine::RunCounts counts;
    // RunPlain returns no counts and is not given `removed`, so it serves only when no summary is
    // wanted and Plain() must be false for a request that needs the removed lines.
    if (request.Plain() && line.stats == linecli::Stats::None) {
      RunPlain(line, request, settings, *output);
    } else {
      counts = lineengine::RunRequested(request, settings, *output, removed.get());
    }
    // The last look before the result becomes final: a signal that came too late for the run to
    // notice still ends in RunStopped here, and nothing is committed.
    stop.ThrowIfRaised();
    output->Commit();
    if (removed) removed->Commit();
    if (line.stats != linecli::Stats::None) {
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
      PrintStats(counts, seconds.count(), line.stats);
    }
    return kDone;
  } catch (const lineengine::RunStopped& stopped) {
    linecli::SignalWatch::EndBy(stopped.Signal());
  } catch (const std::bad_alloc&) {
    EndIfStopped(stop);
    std::cerr << "linetool: out of memory; try a smaller --memory limit\n";
  } catch (const os::FileError& error) {
    EndIfStopped(stop);
    std::cerr << "linetool: " << error.WithCause() << "\n";
  } catch (const std::exception& error) {
    // Stands last because handlers are tried in order: this one would also take bad_alloc, and the
    // hint about --memory would be lost.
    EndIfStopped(stop);
    std::cerr << "linetool: " << error.what() << "\n";
  }
  return kFailed;
}
