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

#include "linetools/cli/CommandLine.h"
#include "linetools/cli/ProgressDisplay.h"
#include "linetools/cli/SignalWatch.h"
#include "linetools/core/LineList.h"
#include "linetools/engine/CommandRuns.h"
#include "os/FileError.h"
#include "os/Paths.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

std::uint64_t HalfThePhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

std::string TemporaryFolderFor(const linecli::CommandLine& line) {
  if (line.temporaryFolder) return *line.temporaryFolder;
  if (line.output) return os::FolderOf(*line.output);
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::vector<std::string> KeywordsOf(const linecli::CommandLine& line) {
  if (!line.keywordsFile) return line.keywords;
  const std::string& path = *line.keywordsFile;
  const linecore::LineList list =
      linecore::LineList::LoadFromFile(path == "-" ? "/dev/stdin" : path);
  return std::vector<std::string>(list.begin(), list.end());
}

void Run(const linecli::CommandLine& line, const lineengine::RunSettings& settings,
         lineengine::LineOutput& output) {
  switch (line.command) {
    case linecli::Command::Uniq:
      lineengine::RunUniq(line.inputs.empty() ? "-" : line.inputs[0], settings, output);
      break;
    case linecli::Command::SiftFile:
      lineengine::RunSiftFile(line.inputs[0], line.inputs[1], line.deduplicate, settings, output);
      break;
    case linecli::Command::SiftWords:
      lineengine::RunSiftWords(line.inputs[0], KeywordsOf(line), line.deduplicate, settings,
                               output);
      break;
    default:
      break;
  }
}

bool ShowsProgress(linecli::ProgressBar mode) {
  if (mode == linecli::ProgressBar::WhenTerminal) return isatty(STDERR_FILENO) == 1;
  return mode == linecli::ProgressBar::Always;
}

}  // namespace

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
  linecli::SignalWatch signals(stop);
  lineengine::RunProgress progress;
  lineengine::RunSettings settings;
  settings.memoryLimit = line.memoryLimit.value_or(HalfThePhysicalMemory());
  settings.threads =
      line.threads.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  settings.temporaryFolder = TemporaryFolderFor(line);
  settings.stop = &stop;
  settings.progress = &progress;

  try {
    std::optional<linecli::ProgressDisplay> display;
    if (ShowsProgress(line.progress)) display.emplace(progress);
    auto output = line.output ? std::make_unique<lineengine::LineOutput>(*line.output)
                              : std::make_unique<lineengine::LineOutput>();
    Run(line, settings, *output);
    stop.ThrowIfRaised();
    output->Commit();
    return kDone;
  } catch (const lineengine::RunStopped& stopped) {
    linecli::SignalWatch::EndBy(stopped.Signal());
  } catch (const std::bad_alloc&) {
    std::cerr << "linetool: out of memory; try a smaller --memory limit\n";
  } catch (const std::exception& error) {
    std::cerr << "linetool: " << error.what() << "\n";
  }
  return kFailed;
}
