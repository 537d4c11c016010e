// The progress rule against the plain formula, for small counts and for counts near 2^64.
#include "linetools/core/ProgressRule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace linecore {
namespace {

std::vector<int> Walk(std::uint64_t count) {
  ProgressRule rule(count);
  std::vector<int> percents;
  for (std::uint64_t i = 0; i < count; ++i) percents.push_back(rule.PercentAt(i));
  return percents;
}

// One line goes straight to 100, three show 33, 66 and 100, two hundred change every second line.
TEST(ProgressRule, MatchesTheFormulaForEverySmallCount) {
  for (std::uint64_t count = 1; count <= 1000; ++count) {
    const std::vector<int> percents = Walk(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      ASSERT_EQ(percents[i], static_cast<int>((i + 1) * 100 / count)) << i << " of " << count;
    }
  }
}

// Around each change of percentage, where a product of 64 bits would long have overflowed; the
// expected value comes from 128-bit arithmetic.
TEST(ProgressRule, ExactNear2To64) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (std::uint64_t count : {kMax, kMax - 1, kMax - 57, kMax / 3, (std::uint64_t{1} << 63) + 1}) {
    ProgressRule rule(count);
    auto expected = [count](std::uint64_t i) {
      return static_cast<int>((static_cast<unsigned __int128>(i) + 1) * 100 / count);
    };
    for (int percent = 1; percent <= 100; ++percent) {
      // The first line number reaching `percent`, found by the 128-bit formula.
      const auto first = static_cast<std::uint64_t>(
          (static_cast<unsigned __int128>(count) * static_cast<unsigned>(percent) + 99) / 100);
      for (std::uint64_t index : {first - 2, first - 1}) {
        if (index >= count) continue;
        ASSERT_EQ(rule.PercentAt(index), expected(index)) << index << " of " << count;
      }
    }
    EXPECT_EQ(rule.PercentAt(count - 1), 100);
    EXPECT_EQ(rule.PercentAt(count / 2), expected(count / 2)) << "after a step back";
  }
}

}  // namespace
}  // namespace linecore
