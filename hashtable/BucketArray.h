// A table's array of bucket headers, and the walks over the part of it that was ever written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hashtable/Block.h"
#include "os/PageMemory.h"

namespace hashtable_detail {

// The key count of a table as the int its interface gives; throws std::length_error when the
// table holds more keys than an int can count.
int KeyCount(int64_t total);

// The zero-filled header array of a table, with a mark for each group of headers that has been
// written, so that walks over a mostly empty table skip the pages it never touched.
class BucketArray {
 public:
  static constexpr int kGroupShift = 8;  // 256 headers, one 4 KiB page

  BucketArray() = default;
  explicit BucketArray(int count);

  int Count() const { return count_; }
  BucketHeader& operator[](int index) { return headers_[index]; }
  void MarkWritten(int index) { written_[static_cast<std::size_t>(index) >> kGroupShift] = 1; }

  // Calls visit(bucket) for every bucket of a written group, in bucket order, and
  // skipped(first, last) for each group in between that was never written (all empty).
  template <typename Visit, typename Skipped>
  void ForEachWritten(Visit&& visit, Skipped&& skipped) const {
    for (std::size_t group = 0; group < written_.size(); ++group) {
      const int first = static_cast<int>(group) << kGroupShift;
      const int last = std::min(first + (1 << kGroupShift), count_);
      if (!written_[group]) {
        skipped(first, last);
        continue;
      }
      for (int bucket = first; bucket < last; ++bucket) visit(bucket);
    }
  }
  template <typename Visit>
  void ForEachWritten(Visit&& visit) const {
    ForEachWritten(visit, [](int, int) {});
  }

 private:
  os::PageMemory memory_;
  BucketHeader* headers_ = nullptr;
  std::vector<uint8_t> written_;
  int count_ = 0;
};

}  // namespace hashtable_detail
