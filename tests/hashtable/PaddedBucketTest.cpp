// The bucket worked out for all of a padded key's bytes at once against the table's own, byte
// after byte: keys of every length around the 32 read at once, bytes of any value after them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hashtable/HashTable.h"
#include "hashtable/PaddedBucket.h"

namespace {

TEST(PaddedBucket, IsTheBigTablesBucket) {
  std::mt19937 random(7);
  const auto anyBytes = [&](std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(random());
    return bytes;
  };
  for (std::size_t size = 0; size <= 40; ++size) {
    for (int round = 0; round < 200; ++round) {
      // High bytes weigh most in the sums; keys of only 0xFF bytes are the largest.
      const std::string key = round == 0 ? std::string(size, '\xFF') : anyBytes(size);
      const std::string padded = key + anyBytes(32);
      ASSERT_EQ(PaddedBucketOf(std::string_view(padded.data(), size)), THashTableBig::BucketOf(key))
          << "size " << size << ", round " << round;
    }
  }
}

}  // namespace
