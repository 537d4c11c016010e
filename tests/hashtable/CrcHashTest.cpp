// CRC values of the table's hash, and which bytes of a key the tables' hashes read, at any length.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "hashtable/HashTable.h"

namespace {

uint32_t Crc(const std::string& key, uint32_t seed = 0) {
  return CrcHash(key.data(), key.size(), seed);
}

TEST(CrcHash, KnownValues) {
  struct Case {
    const char* key;
    uint32_t seed;
    uint32_t crc;
  } cases[] = {
      {"123456789", 0, 0x373C5870u},
      {"", 0, 0xC704DD7Bu},
      {"abc", 0, 0xAD13F0CAu},
      {"abc", 0x01020304u, 0xAC11F3CEu},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc(c.key, c.seed), c.crc) << c.key;
}

TEST(CrcHash, ReadsEveryByteBelow32AndSamplesLongerKeys) {
  const std::string key31(31, 'x');
  std::string changed31 = key31;
  changed31[30] = 'y';
  EXPECT_NE(Crc(key31), Crc(changed31));

  // Length 32 reads positions 0, 2, ... 30: odd positions and the last byte are never read.
  const std::string key32(32, 'x');
  for (int position : {1, 31}) {
    std::string changed = key32;
    changed[position] = 'y';
    EXPECT_EQ(Crc(key32), Crc(changed)) << position;
  }
  std::string changed30 = key32;
  changed30[30] = 'y';
  EXPECT_NE(Crc(key32), Crc(changed30));

  // Length 1000 reads every 32nd byte up to 992.
  const std::string key1000(1000, 'x');
  std::string unread = key1000;
  unread[993] = 'y';
  EXPECT_EQ(Crc(key1000), Crc(unread));
  std::string read = key1000;
  read[992] = 'y';
  EXPECT_NE(Crc(key1000), Crc(read));
}

// A zero-filled key of `length` bytes whose pages are mapped only when touched: a hash that reads
// its sampled bytes costs a few pages however long the key is.
class LazyKey {
 public:
  explicit LazyKey(std::size_t length) : length_(length) {
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = data == MAP_FAILED ? nullptr : static_cast<unsigned char*>(data);
  }
  ~LazyKey() {
    if (data_) munmap(data_, length_);
  }
  LazyKey(const LazyKey&) = delete;
  LazyKey& operator=(const LazyKey&) = delete;
  bool Mapped() const { return data_ != nullptr; }
  unsigned char& operator[](std::size_t i) { return data_[i]; }
  std::string_view View() const { return {reinterpret_cast<const char*>(data_), length_}; }

 private:
  std::size_t length_;
  unsigned char* data_;
};

// The sampling rule written out on its own: every (length / 32 + 1)th byte from the first,
// the last byte excluded, for keys of 32 bytes or more.
template <typename Visit>
void ForEachRuleByte(LazyKey& key, std::size_t length, Visit visit) {
  const std::uint64_t step = length / 32 + 1;
  for (std::uint64_t i = 0; i + 1 < length; i += step) visit(i, key[i]);
}

uint32_t BitwiseCrc(LazyKey& key, std::size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto shiftIn = [&](unsigned byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool out = (crc & 0x80000000u) != 0;
      crc = (crc << 1) | ((byte >> bit) & 1u);
      if (out) crc ^= 0x04C11DB7u;
    }
  };
  ForEachRuleByte(key, length, [&](std::uint64_t, unsigned char byte) { shiftIn(byte); });
  for (int i = 0; i < 4; ++i) shiftIn(0);
  return crc;
}

int RuleBucket(LazyKey& key, std::size_t length) {
  uint32_t hash = 0;
  ForEachRuleByte(key, length,
                  [&](std::uint64_t, unsigned char byte) { hash = hash * 15u + byte; });
  return static_cast<int>(hash & 0xFFFFF);
}

// Around 2,147,483,616 bytes an int position overflowed and read before the key; past 4 GiB a
// 32-bit length would wrap.
TEST(KeySampling, KeysOfTwoGibibytesAndMoreFollowTheSameRule) {
  const std::size_t lengths[] = {2147483615u, 2147483616u, std::size_t{1} << 31,
                                 (std::size_t{1} << 32) + 40, std::size_t{5} << 30};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    LazyKey key(length);
    ASSERT_TRUE(key.Mapped());
    std::uint64_t lastSampled = 0;
    ForEachRuleByte(key, length, [&](std::uint64_t i, unsigned char&) {
      key[i] = static_cast<unsigned char>('a' + i % 23);
      lastSampled = i;
    });
    const uint32_t crc = CrcHash(key.View().data(), length, 0);
    const int bucket = THashTableBig::BucketOf(key.View());
    EXPECT_EQ(crc, BitwiseCrc(key, length));
    EXPECT_EQ(bucket, RuleBucket(key, length));

    key[length - 1] = 'z';  // never read
    key[lastSampled + 1] = 'z';
    EXPECT_EQ(CrcHash(key.View().data(), length, 0), crc);
    EXPECT_EQ(THashTableBig::BucketOf(key.View()), bucket);
    key[lastSampled] = 'z';
    EXPECT_NE(CrcHash(key.View().data(), length, 0), crc);
    EXPECT_NE(THashTableBig::BucketOf(key.View()), bucket);
  }
}

TEST(KeySampling, TheWrittenOutRuleAgreesWithKnownValues) {
  const std::string known[] = {"abcdefghijklmnopqrstuvwxyz012345",
                               "abcdefghijklmnopqrstuvwxyz0123456789ABCD"};
  const int buckets[] = {305653, 42985};
  for (int k = 0; k < 2; ++k) {
    LazyKey key(known[k].size());
    ASSERT_TRUE(key.Mapped());
    for (std::size_t i = 0; i < known[k].size(); ++i)
      key[i] = static_cast<unsigned char>(known[k][i]);
    EXPECT_EQ(RuleBucket(key, known[k].size()), buckets[k]);
    EXPECT_EQ(BitwiseCrc(key, known[k].size()), Crc(known[k]));
  }
}

// A bucket counts its key bytes in 32 bits: a longer key is refused before anything is copied.
TEST(KeySampling, AKeyPastWhatABucketHoldsIsRefusedAndTheTableGoesOn) {
  const std::size_t length = (std::size_t{1} << 32) + 40;
  LazyKey key(length);
  ASSERT_TRUE(key.Mapped());
  THashTableBig table(16);
  EXPECT_THROW(table.Add(key.View(), nullptr), std::length_error);
  EXPECT_FALSE(table.Exists(key.View()));
  table.Add("after", nullptr);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_TRUE(table.Exists("after"));
}

}  // namespace
