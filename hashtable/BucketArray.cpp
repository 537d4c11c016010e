/*
 * Sizes a table's header array and its written marks, and guards the narrowing of a key total to
 * int.
 */
#include "hashtable/BucketArray.h"

#include <climits>
#include <stdexcept>

namespace hashtable_detail {

int KeyCount(int64_t total) {
  if (total > INT_MAX) throw std::length_error("More keys than the hash table can count");
  return static_cast<int>(total);
}

// The marks round up to whole groups: 257 headers get two.
BucketArray::BucketArray(int count)
    : memory_(static_cast<std::size_t>(count) * sizeof(BucketHeader)),
      headers_(reinterpret_cast<BucketHeader*>(memory_.Data())),
      written_((static_cast<std::size_t>(count) + (1u << kGroupShift) - 1) >> kGroupShift, 0),
      count_(count) {}

}  // namespace hashtable_detail
