// The bytes of a key that both hash functions read: all of a short key, at most 32 spread-out
// bytes of a long one, so hashing costs the same however long a line is.
#pragma once

#include <cstddef>

namespace hashtable_detail {

// Positions are counted in std::size_t: with an int, keys of 2,147,483,616 bytes or more
// stepped past the end of the key.
template <typename Visit>
inline void ForEachSampledByte(const unsigned char* data, std::size_t length, Visit&& visit) {
  if (length < 32) {
    for (std::size_t i = 0; i < length; ++i) visit(data[i]);
    return;
  }
  // The last byte of a long key is never read.
  const std::size_t step = length / 32 + 1;
  for (std::size_t i = 0; i < length - 1; i += step) visit(data[i]);
}

}  // namespace hashtable_detail
