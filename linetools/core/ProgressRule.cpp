// The progress percentage of a run, from the next threshold instead of a product that could
// overflow.
#include "linetools/core/ProgressRule.h"

namespace linecore {

ProgressRule::ProgressRule(std::uint64_t lineCount)
    : count_(lineCount), nextChange_(FirstLineReaching(1)) {}

int ProgressRule::PercentAt(std::uint64_t index) {
  const std::uint64_t lineNumber = index + 1;
  // A step back starts the walk over; forward, each call passes at most the thresholds it crosses.
  if (percent_ > 0 && lineNumber < FirstLineReaching(percent_)) {
    percent_ = 0;
    nextChange_ = FirstLineReaching(1);
  }
  while (percent_ < 100 && lineNumber >= nextChange_) {
    ++percent_;
    if (percent_ < 100) nextChange_ = FirstLineReaching(percent_ + 1);
  }
  return percent_;
}

// The least m with m * 100 / n >= p is ceil(p * n / 100); with n = 100q + r that is
// p * q + ceil(p * r / 100), where neither term can overflow for p <= 100.
std::uint64_t ProgressRule::FirstLineReaching(int percent) const {
  const std::uint64_t p = static_cast<std::uint64_t>(percent);
  const std::uint64_t q = count_ / 100;
  const std::uint64_t r = count_ % 100;
  return p * q + (p * r + 99) / 100;
}

}  // namespace linecore
