// The bytes of a key that both hash functions read: all of a short key, at most 32 spread-out
// bytes of a long one, so hashing costs the same however long a line is.
#pragma once

#include <cstddef>

namespace hashtable_detail {

template <typename Visit>
inline void ForEachSampledByte(const unsigned char* data, int length, Visit&& visit) {
  if (length < 32) {
    for (int i = 0; i < length; ++i) visit(data[i]);
    return;
  }
  // The last byte of a long key is never read.
  const int step = length / 32 + 1;
  for (int i = 0; i < length - 1; i += step) visit(data[i]);
}

}  // namespace hashtable_detail
