// linetool: the line tools' runs for shells, scripts and pipes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include <unistd.h>

#include "CommandLine.h"
#include "CommandRuns.h"
#include "FileError.h"
#include "LineList.h"
#include "ProgressDisplay.h"
#include "SignalWatch.h"

namespace {

// Turns a command line into one run and its outcome into an exit code: 0 for done, 1 for a failed
// run, 2 for wrong usage. Help and version are answered before anything is set up. Otherwise main
// gathers the limits, the stop flag and the progress counters in RunSettings, Run hands them to
// the chosen command, and the output is committed only after the run has come back without a stop.
// Failures travel as exceptions to main, which reports them on standard error.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

std::uint64_t HalfThePhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell; the limit is then 1 GiB.
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
  // Both factors are widened before they are multiplied, so a 32-bit long cannot overflow. With
  // 4194304 pages of 4096 bytes, 16 GiB, the result is 8 GiB.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

// "out.txt" gives ".", "/data/out.txt" gives "/data", and "/out.txt" gives "/", where cutting at
// the slash would leave an empty path.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The first that is given wins: the folder asked for, the output file's folder, TMPDIR, then /tmp.
// An empty TMPDIR counts as not set.
std::string TemporaryFolderFor(const linetool::CommandLine& line) {
  if (line.temporaryFolder) return *line.temporaryFolder;
  if (line.output) return FolderOf(*line.output);
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::vector<std::string> KeywordsOf(const linetool::CommandLine& line) {
  // A keywords file takes the place of keywords given directly; the two are not merged.
  if (!line.keywordsFile) return line.keywords;
  const std::string& path = *line.keywordsFile;
  const linetools::LineList list =
      linetools::LineList::LoadFromFile(path == "-" ? "/dev/stdin" : path);
  return std::vector<std::string>(list.begin(), list.end());
}

// Only Uniq may come without an input and then gets "-". SiftFile needs two inputs and SiftWords
// one, as they are indexed here without a check.
void Run(const linetool::CommandLine& line, const linetools::RunSettings& settings,
         linetools::LineOutput& output) {
  switch (line.command) {
    case linetool::Command::Uniq:
      linetools::RunUniq(line.inputs.empty() ? "-" : line.inputs[0], settings, output);
      break;
    case linetool::Command::SiftFile:
      linetools::RunSiftFile(line.inputs[0], line.inputs[1], line.deduplicate, settings, output);
      break;
    case linetool::Command::SiftWords:
      linetools::RunSiftWords(line.inputs[0], KeywordsOf(line), line.deduplicate, settings, output);
      break;
    default:
      break;
  }
}

bool ShowsProgress(linetool::ProgressBar mode) {
  // The test is on standard error, where the bar is drawn, so the bar still shows when standard
  // output goes into a pipe.
  if (mode == linetool::ProgressBar::WhenTerminal) return isatty(STDERR_FILENO) == 1;
  return mode == linetool::ProgressBar::Always;
}

}  // namespace

int main(int argc, char** argv) {
  linetool::CommandLine line;
  try {
    line = linetool::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const linetool::UsageError& error) {
    std::cerr << "linetool: " << error.what() << "\nTry 'linetool --help' for more.\n";
    return kWrongUsage;
  }
  if (line.command == linetool::Command::Help) {
    std::cout << linetool::kUsage;
    return kDone;
  }
  if (line.command == linetool::Command::Version) {
    std::cout << "linetool " LINETOOL_VERSION "\n";
    return kDone;
  }

  // A reader that goes away is reported as a failed write, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // The flag and the counters are declared before what refers to them, so they are destroyed after
  // the signal watch and the display.
  linetools::StopFlag stop;
  linetool::SignalWatch signals(stop);
  linetools::RunProgress progress;
  linetools::RunSettings settings;
  settings.memoryLimit = line.memoryLimit.value_or(HalfThePhysicalMemory());
  // hardware_concurrency may return 0 when the number is unknown; the run still gets one thread.
  settings.threads =
      line.threads.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  settings.temporaryFolder = TemporaryFolderFor(line);
  settings.stop = &stop;
  settings.progress = &progress;

  try {
    // Declared inside the try block, so an exception destroys the display, which clears its line,
    // before a handler prints its message.
    std::optional<linetool::ProgressDisplay> display;
    if (ShowsProgress(line.progress)) display.emplace(progress);
    auto output = line.output ? std::make_unique<linetools::LineOutput>(*line.output)
                              : std::make_unique<linetools::LineOutput>();
    Run(line, settings, *output);
    // Catches a stop raised after the run last looked at the flag, while the output is still
    // uncommitted.
    stop.ThrowIfRaised();
    output->Commit();
    return kDone;
  } catch (const linetools::RunStopped& stopped) {
    linetool::SignalWatch::EndBy(stopped.Signal());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so this handler has to stand before the general
    // one.
    std::cerr << "linetool: out of memory; try a smaller --memory limit\n";
  } catch (const std::exception& error) {
    std::cerr << "linetool: " << error.what() << "\n";
  }
  return kFailed;
}
