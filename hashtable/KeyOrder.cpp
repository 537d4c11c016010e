/*
 * Compares the common length with memcmp and lets size decide only when those bytes tie.
 */
#include "hashtable/KeyOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace hashtable_detail {

namespace {

int ClampToInt(std::size_t n) {
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

}  // namespace

int CompareKeys(std::string_view a, std::string_view b) {
  // Empty views may hold null, which memcmp must not get; clamping keeps the subtraction within
  // int.
  if (a.empty() || b.empty()) return ClampToInt(a.size()) - ClampToInt(b.size());
  const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (bytes != 0) return bytes;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace hashtable_detail
