// A progress bar on standard error, redrawn a few times a second from a thread of its own while
// a run goes on: the phase, a bar with its percentage, lines a second and the time left.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "linetools/engine/RunProgress.h"

namespace linecli {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(const lineengine::RunProgress& progress);
  // Clears the bar's line.
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The bar's text for a reading; a pure function, for tests.
  static std::string Render(const lineengine::RunProgress::Reading& reading);

 private:
  void Draw();

  const lineengine::RunProgress& progress_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace linecli
