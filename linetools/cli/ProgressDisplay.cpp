/*
 * Draws a run's progress on standard error. A thread owned by the object wakes every 200 ms, takes
 * a reading of the shared progress, turns it into one line of text and writes it over the line
 * before. The destructor sets the stop flag under the mutex, wakes the thread, joins it and only
 * then erases the line, so no redraw can follow the erasure.
 */
#include "linetools/cli/ProgressDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace linecli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr int kBarWidth = 24;

std::string Rate(double perSecond) {
  char text[32];
  if (perSecond >= 1e6) {
    std::snprintf(text, sizeof text, "%.1fM", perSecond / 1e6);
  } else if (perSecond >= 1e3) {
    std::snprintf(text, sizeof text, "%.1fk", perSecond / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f", perSecond);
  }
  return text;
}

std::string Duration(double seconds) {
  // Rounds to the nearest second: 3661.4 becomes 3661 and prints as 1:01:01.
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

void WriteToStandardError(const std::string& text) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

std::string ProgressDisplay::Render(const lineengine::RunProgress::Reading& reading) {
  std::string text = reading.phase ? reading.phase : "starting";
  // Pads short phase names to 20 columns so that the bar stays in place from phase to phase; a
  // longer name is kept whole.
  text.resize(std::max<std::size_t>(text.size(), 20), ' ');
  const double share =
      reading.total > 0
          ? std::min(1.0, static_cast<double>(reading.done) / static_cast<double>(reading.total))
          : 0.0;
  const int filled = static_cast<int>(share * kBarWidth);
  text += " [" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%",
                reading.total > 0 ? static_cast<int>(share * 100) : 0);
  text += percent;
  if (reading.seconds > 0)
    text += "  " + Rate(static_cast<double>(reading.lines) / reading.seconds) + " lines/s";
  if (reading.total > 0 && reading.done > 0 && share < 1.0) {
    // Scales the time so far by what is left over what is done: 30 s at a quarter gives 30 * 0.75
    // / 0.25 = 90 s. The condition above rules out a division by zero.
    const double left = reading.seconds * (1.0 - share) / share;
    text += "  " + Duration(left) + " left";
  }
  return text;
}

ProgressDisplay::ProgressDisplay(const lineengine::RunProgress& progress)
    : progress_(progress), thread_([this] {
        // The wait gives up the mutex while it sleeps, and its predicate also sees a stop set
        // before the wait began. The first draw comes one interval after the start, so a shorter
        // run shows no bar.
        std::unique_lock lock(mutex_);
        while (!stopped_.wait_for(lock, kRedrawInterval, [this] { return stop_; })) Draw();
      }) {}

ProgressDisplay::~ProgressDisplay() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  thread_.join();
  WriteToStandardError("\r\033[K");
}

void ProgressDisplay::Draw() {
  WriteToStandardError("\r\033[K" + Render(progress_.Read()));
}

}  // namespace linecli
