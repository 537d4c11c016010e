// A key's record in a block's key area: its length as a base-128 varint, then its bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace hashtable_detail {

inline std::size_t VarintSize(std::size_t n) {
  std::size_t size = 1;
  for (; n >= 0x80; n >>= 7) ++size;
  return size;
}

inline char* PutVarint(char* out, std::size_t n) {
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7F) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}

inline std::string_view RecordAt(const char* record) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*record++);
    n |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return {record, n};
  }
}

}  // namespace hashtable_detail
