// What Uniqline's window adds to a run: the bare de-duplication of a file against the same run
// started from the window's run button, which hands events to Qt's loop and advances the progress
// bar once per line. Run it under a display (xvfb-run); the file comes from generate_lines.
//   window_dedup_bench FILE [RUNS]
#include <QElapsedTimer>
#include <QProgressBar>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/DefaultAnswers.h"
#include "linetools/core/Deduplicate.h"
#include "linetools/core/ProgressRule.h"
#include "linetools/uniqline/uUniqline.h"
#include "platform/Application.h"
#include "platform/FileDialog.h"
#include "platform/GlyphButton.h"
#include "platform/ReadOnlyEdit.h"

namespace {

struct Timing {
  double wall;
  double cpu;  // of this thread, less disturbed by other work on the machine
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename Run>
Timing Measure(Run&& run) {
  QElapsedTimer wall;
  const double cpuBefore = CpuSeconds();
  wall.start();
  run();
  return {static_cast<double>(wall.nsecsElapsed()) / 1e9, CpuSeconds() - cpuBefore};
}

// Prints the least and the median of the runs' times, bare and in the window, and the ratio.
void Report(const char* what, std::vector<double> bare, std::vector<double> window) {
  std::sort(bare.begin(), bare.end());
  std::sort(window.begin(), window.end());
  const std::size_t middle = bare.size() / 2;
  std::printf(
      "%-5s least: bare %.3f s, window %.3f s (%+.1f%%); median: bare %.3f s, window %.3f s "
      "(%+.1f%%)\n",
      what, bare.front(), window.front(), (window.front() / bare.front() - 1.0) * 100.0,
      bare[middle], window[middle], (window[middle] / bare[middle] - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  platform::Application application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  DefaultAnswers user;
  application.SetPrompts(&user);
  TForm1 form;
  application.SetMainWindow(&form);
  form.show();
  form.edtFile1->setText(platform::FromFilePath(path));
  application.ProcessMessagesNow();

  THashTableBig table(16);
  std::vector<double> bareWall, bareCpu, windowWall, windowCpu;
  for (int run = 0; run < runs; ++run) {
    // Both sides clear a full table, load the file and add every line; which goes first changes
    // from run to run, so neither always finds the other's leftovers in the caches.
    const auto runBare = [&] {
      return Measure([&] {
        table.Clear();
        linecore::LineList lines = linecore::LineList::LoadFromFile(path);
        linecore::DeduplicateLines(lines, table, nullptr);
      });
    };
    const auto runWindow = [&] { return Measure([&] { form.btnGo->click(); }); };
    Timing bare{}, window{};
    if (run % 2 == 0) {
      bare = runBare();
      window = runWindow();
    } else {
      window = runWindow();
      bare = runBare();
    }
    if (user.LastShown() != "OK" || form.ProgressBar->value() != 100) {
      std::fprintf(stderr, "the window's run did not finish\n");
      return 1;
    }
    bareWall.push_back(bare.wall);
    bareCpu.push_back(bare.cpu);
    windowWall.push_back(window.wall);
    windowCpu.push_back(window.cpu);
    std::printf("run %d: bare %.3f s (cpu %.3f s), window %.3f s (cpu %.3f s)\n", run + 1,
                bare.wall, bare.cpu, window.wall, window.cpu);
  }
  Report("wall", bareWall, windowWall);
  Report("cpu", bareCpu, windowCpu);

  // The window's per-line step on its own, over as many lines, for a figure that the noise of a
  // shared machine does not drown: what it adds to each line, against a bare line's time.
  const std::uint64_t lineCount = linecore::LineList::LoadFromFile(path).Count();
  std::vector<double> stepCpu;
  for (int run = 0; run < runs; ++run) {
    form.ProgressBar->setValue(0);
    linecore::ProgressRule progress(lineCount);
    stepCpu.push_back(Measure([&] {
                        for (std::uint64_t i = 0; i < lineCount; ++i) {
                          application.ProcessMessages();
                          const int percent = progress.PercentAt(i);
                          if (percent != form.ProgressBar->value())
                            form.ProgressBar->setValue(percent);
                        }
                      }).cpu);
  }
  const double stepLeast = *std::min_element(stepCpu.begin(), stepCpu.end());
  const double bareLeast = *std::min_element(bareCpu.begin(), bareCpu.end());
  std::printf("step  least: %.3f s over %llu lines, %.1f ns a line, %.1f%% of the bare run\n",
              stepLeast, static_cast<unsigned long long>(lineCount),
              stepLeast / static_cast<double>(lineCount) * 1e9, stepLeast / bareLeast * 100.0);
  return 0;
}
