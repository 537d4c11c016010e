// The order of keys inside a bucket: unsigned bytes, the shorter key first when one is a prefix of
// the other, and the four leading bytes that let most comparisons stop inside an entry.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace hashtable_detail
