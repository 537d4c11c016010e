// CRC values of the table's hash, and which bytes of a key it reads.
#include <gtest/gtest.h>

#include <string>

#include "hashtable/HashTable.h"

namespace {

uint32_t Crc(const std::string& key, uint32_t seed = 0) {
  return CrcHash(key.data(), static_cast<int>(key.size()), seed);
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

}  // namespace
