// The line tools' progress: before line i of n, the bar shows (i + 1) * 100 div n. Computed
// exactly for any n without overflow, and in constant time while i walks forward.
#pragma once

#include <cstdint>

namespace linecore {

class ProgressRule {
 public:
  explicit ProgressRule(std::uint64_t lineCount);
  // The percentage for line `index` (counted from 0, below the line count).
  int PercentAt(std::uint64_t index);

 private:
  // The first line number (counted from 1) whose percentage is at least `percent`.
  std::uint64_t FirstLineReaching(int percent) const;

  std::uint64_t count_;
  int percent_ = 0;
  std::uint64_t nextChange_ = 0;  // line number where percent_ + 1 is first reached
};

}  // namespace linecore
