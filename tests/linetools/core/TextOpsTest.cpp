// Byte-wise trimming and ASCII lower-casing, on the bytes where the obvious forms go wrong:
// control bytes, 0x7F and bytes from 0x80 up, the neighbours of A and Z, double-byte characters.
#include "linetools/core/TextOps.h"

#include <gtest/gtest.h>

#include <string>

namespace linecore {
namespace {

using namespace std::string_literals;

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

std::string CaseName(const testing::TestParamInfo<TextCase>& info) {
  return info.param.name;
}

class TrimCases : public testing::TestWithParam<TextCase> {};

TEST_P(TrimCases, RemovesBytesUpToSpaceAtBothEnds) {
  EXPECT_EQ(std::string(TrimBytes(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimCases,
    testing::Values(TextCase{"SpacesAndTabs", " \t a b \t ", "a b"},
                    TextCase{"ControlBytes",
                             "\x01\x1f\x0b"
                             "x\x7f\x20\x10"s,
                             "x\x7f"},
                    TextCase{"NulBytes", "\0x\0"s, "x"},
                    TextCase{"HighBytesStay", "\xa0\xa1\x80 \xff"s, "\xa0\xa1\x80 \xff"s},
                    TextCase{"OnlyBlanks", " \t\r\n\x01 ", ""}, TextCase{"Empty", "", ""},
                    TextCase{"NothingToTrim", "a", "a"}),
    CaseName);

// Every byte value, in each of the eight places of a word and in the tail after the last word:
// 0x41 to 0x5A change wherever they stand, also as the second byte of a double-byte character.
TEST(LowerAscii, EveryByteValueAnywhere) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string into = "left over from a longer line" + std::string(300, '#');
  for (std::size_t shift = 0; shift < 8; ++shift) {
    const std::string text = std::string(shift, 'x') + all + "Z";
    std::string expected = text;
    for (char& c : expected)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    std::string lowered = text;
    LowerAscii(lowered);
    ASSERT_EQ(lowered, expected) << "shift " << shift;
    LowerAsciiInto(text, into);
    ASSERT_EQ(into, expected) << "shift " << shift;
  }
  LowerAsciiInto("", into);
  EXPECT_EQ(into, "");
}

}  // namespace
}  // namespace linecore
