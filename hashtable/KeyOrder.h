// The order of keys inside a bucket: unsigned bytes, the shorter key first when one is a prefix of
// the other, and the four leading bytes that let most comparisons stop inside an entry.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hashtable_detail {

// The first four key bytes, big-endian and zero-padded: when two prefixes differ they already
// order the keys as the full comparison would.
inline uint32_t KeyPrefix(std::string_view key) {
  uint32_t prefix = 0;
  const std::size_t n = key.size() < 4 ? key.size() : 4;
  for (std::size_t i = 0; i < n; ++i)
    prefix |= static_cast<uint32_t>(static_cast<unsigned char>(key[i])) << (24 - 8 * i);
  return prefix;
}

// Unsigned bytewise order, the shorter key first when one is a prefix of the other.
int CompareKeys(std::string_view a, std::string_view b);

// How many leading bytes `a` and `b` share, up to `most`: a word at a time, as look-alike keys
// share long heads.
inline std::size_t SharedLength(std::string_view a, std::string_view b, std::size_t most) {
  most = std::min({most, a.size(), b.size()});
  std::size_t i = 0;
  for (; i + 8 <= most; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
  }
  while (i < most && a[i] == b[i]) ++i;
  return i;
}

}  // namespace hashtable_detail
