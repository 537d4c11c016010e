// The order of std::string (unsigned bytes, a prefix first) for the test models, without memcmp:
// under the fuzzer every memcmp reports its operands to guide the search, and the models' own
// searches then took a fifth of a target's time. The fuzz build leaves this out of its coverage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hashtable_test {

// Negative, zero or positive as `a` comes before, equals or comes after `b`.
inline int CompareUnsignedBytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t wordA;
    std::uint64_t wordB;
    std::memcpy(&wordA, a.data() + i, 8);
    std::memcpy(&wordB, b.data() + i, 8);
    if (wordA != wordB) break;
  }
  for (; i < common; ++i)
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace hashtable_test
