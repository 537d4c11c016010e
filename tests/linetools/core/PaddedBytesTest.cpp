// Comparing and copying keys in padded buffers: every size around the 16-byte groups, a
// difference at each place inside a key and just past it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "linetools/core/PaddedBytes.h"

namespace {

// A key of `size` bytes of any value, with 16 bytes of padding that differ from the key's.
std::string Padded(std::size_t size, char padding) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(0x7B + 37 * i);
  return bytes + std::string(16, padding);
}

TEST(PaddedBytesTest, KeysAreTheSameOnlyWhenEachOfTheirBytesIs) {
  for (std::size_t size = 0; size <= 50; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string a = Padded(size, 'a');
    const std::string b = Padded(size, 'b');
    EXPECT_TRUE(linecore::SamePaddedBytes(a.data(), b.data(), size));
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = b;
      other[at] = static_cast<char>(other[at] ^ 0x80);
      EXPECT_FALSE(linecore::SamePaddedBytes(a.data(), other.data(), size)) << "at " << at;
      EXPECT_FALSE(linecore::SamePaddedBytes(other.data(), a.data(), size)) << "at " << at;
    }
  }
}

TEST(PaddedBytesTest, CopyZeroesOnlyUpToItsLastGroup) {
  for (std::size_t size = 0; size <= 50; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string from = Padded(size, 'p');
    std::string to(80, 'x');
    linecore::CopyPaddedBytes(to.data(), from.data(), size);
    const std::size_t groups = (size + 15) / 16 * 16;
    EXPECT_EQ(to.substr(0, size), from.substr(0, size));
    EXPECT_EQ(to.substr(size, groups - size), std::string(groups - size, '\0'));
    EXPECT_EQ(to.substr(groups), std::string(80 - groups, 'x'));
  }
}

}  // namespace
