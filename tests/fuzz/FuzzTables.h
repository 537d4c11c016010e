// The big table's hash rule written out from its description, and a table that follows the big
// table's rules on fewer buckets, so that a fuzz target can afford an empty table per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hashtable/HashTable.h"

namespace fuzz {

// The bytes both table hashes read: all of a key below 32 bytes; from 32 bytes on, every
// (length / 32 + 1)th byte from the first, as long as it comes before the last. Sampled byte i
// stands at position i * step.
struct Sampling {
  std::size_t step;
  std::size_t count;
};

inline Sampling SamplingOf(std::size_t length) {
  if (length < 32) return {1, length};
  const std::size_t step = length / 32 + 1;
  return {step, (length - 1 + step - 1) / step};
}

// The big table's bucket of a key: h := h * 15 + byte over the sampled bytes in 32 bits, then
// its low 20 bits.
inline int ReferenceBucketOf(std::string_view key) {
  const Sampling sampling = SamplingOf(key.size());
  uint32_t hash = 0;
  for (std::size_t i = 0; i < sampling.count; ++i)
    hash = hash * 15 + static_cast<unsigned char>(key[i * sampling.step]);
  return static_cast<int>(hash & 0xFFFFF);
}

// The big table on 1,024 buckets instead of 1,048,576: its hash (cut to 10 bits), its storage and
// no rehash, but what walks the bucket array (Count after a change, Clear, Statistics) costs 1,000
// times less. On the big table itself those walks took a fuzz target to 50 inputs a second.
class FewBucketTable : public THashTable {
 public:
  static constexpr int kBuckets = 1024;

  explicit FewBucketTable(int capacity) : THashTable(kBuckets, capacity) {}
  static int BucketOf(std::string_view key) {
    return THashTableBig::BucketOf(key) & (kBuckets - 1);
  }
  int HashOf(std::string_view key) override { return BucketOf(key); }
  void Resize(int, int) override {}
};

}  // namespace fuzz
