// A progress bar on standard error, redrawn a few times a second from a thread of its own while
// a run goes on: the phase, a bar with its percentage, lines a second and the time left.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "RunProgress.h"

namespace linetool {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(const linetools::RunProgress& progress);
  // Clears the bar's line.
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The bar's text for a reading; a pure function, for tests.
  static std::string Render(const linetools::RunProgress::Reading& reading);

 private:
  void Draw();

  const linetools::RunProgress& progress_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace linetool
