// The source view's memory stream: a zero-filled block that grows, read up to the first zero.
#include <gtest/gtest.h>

#include "editor/MemoryStream.h"

namespace {

using pagewell::MemoryStream;

// Writes into a block of fixed starting size and reads it back as raw bytes, position and text.
// Successive writes continue at the position the last one reached, and the unwritten zeros are
// what ends the text.
TEST(MemoryStream, StartsAsZeroBytes) {
  const MemoryStream stream(16);
  EXPECT_EQ(stream.Block(), QByteArray(16, '\0'));
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.TextUpToZero(), QByteArray());
}

TEST(MemoryStream, WritesFromTheStartAndKeepsTheRestOfTheBlock) {
  MemoryStream stream(16);
  stream.Write("abc", 3);
  stream.Write("de", 2);
  EXPECT_EQ(stream.Block().size(), 16);
  // The explicit length of 6 takes in the zero after "abcde", so the byte following the text is
  // compared as well.
  EXPECT_EQ(stream.Block().left(6), QByteArray("abcde\0", 6));
  EXPECT_EQ(stream.TextUpToZero(), "abcde");
}

TEST(MemoryStream, GrowsPastItsBlockKeepingEveryByte) {
  MemoryStream stream(4);
  const QByteArray first(3, 'x');
  const QByteArray second(10, 'y');
  stream.Write(first.constData(), first.size());
  stream.Write(second.constData(), second.size());
  // How far the block grows is left open; it has to hold at least 3 + 10 bytes.
  EXPECT_GE(stream.Block().size(), 13);
  EXPECT_EQ(stream.Position(), 13);
  EXPECT_EQ(stream.TextUpToZero(), first + second);
}

TEST(MemoryStream, TextEndsAtTheFirstZeroByte) {
  MemoryStream stream(16);
  stream.Write("ab\0cd", 5);
  EXPECT_EQ(stream.TextUpToZero(), "ab");
}

// No zero is left in the block here, so reading must stop at its end.
TEST(MemoryStream, TextFillingTheBlockExactlyIsWhole) {
  MemoryStream stream(4);
  stream.Write("abcd", 4);
  EXPECT_EQ(stream.TextUpToZero(), "abcd");
}

}  // namespace
