// Ranges of the big table's order, (bucket, bytes), that divide a run's keys between workers.
// Equal ranges of buckets leave a few crowded buckets, which may hold every key, to one worker;
// bounds drawn from a sample of the keys also divide by bytes inside a bucket, so each worker
// gets about as many keys whatever buckets they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hashtable/HashTable.h"

namespace lineengine {

class KeyRanges {
 public:
  // `parts` ranges with about as many of the `samples` in each, in any order; with too few
  // samples to tell, or samples that equal ranges of buckets already share out evenly, equal
  // ranges of buckets.
  KeyRanges(std::vector<std::string> samples, int parts);

  // Which range holds the key. Ranges follow the table's order, so keys of range i all come
  // before those of range i + 1.
  int PartOf(std::string_view key) const { return PartOf(key, THashTableBig::BucketOf(key)); }
  // The same for a key whose bucket is known.
  int PartOf(std::string_view key, int bucket) const {
    int part = 0;
    for (const Bound& bound : bounds_) {
      if (bucket < bound.bucket ||
          (bucket == bound.bucket && TBucket::CompareStrings(key, bound.key) < 0))
        break;
      ++part;
    }
    return part;
  }

 private:
  // The first key of a range; an empty key stands for its bucket's start, as no key is smaller.
  struct Bound {
    int bucket;
    std::string key;
  };
  std::vector<Bound> bounds_;
};

// About `count` non-empty lines from places spread over the first `size` bytes of a file, read
// where they stand, for KeyRanges. Fewer when the file has fewer or cannot be read.
std::vector<std::string> SampleLinesOfFile(int fd, std::uint64_t size, std::size_t count);

}  // namespace lineengine
