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

class LowerCases : public testing::TestWithParam<TextCase> {};

TEST_P(LowerCases, ChangesOnlyCapitalAsciiLetters) {
  std::string inPlace = GetParam().input;
  LowerAscii(inPlace);
  EXPECT_EQ(inPlace, GetParam().expected);
  std::string into = "left over from a longer line";
  LowerAsciiInto(GetParam().input, into);
  EXPECT_EQ(into, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowerCases,
    testing::Values(TextCase{"Letters", "AbZ@[`az{", "abz@[`az{"},
                    // Second bytes 0x41 and 0x5A of double-byte characters change as well.
                    TextCase{"SecondByteOfDoubleByte", "\x81\x41\xfe\x5a"s, "\x81\x61\xfe\x7a"s},
                    TextCase{"HighBytesStay", "\xc1\xda\xe1\xfa"s, "\xc1\xda\xe1\xfa"s},
                    // Long enough for vector code, with a tail that is not.
                    TextCase{"LongLine", std::string(37, 'Q') + "x" + std::string(30, 'M'),
                             std::string(37, 'q') + "x" + std::string(30, 'm')},
                    TextCase{"Empty", "", ""}),
    CaseName);

// Every byte value, in each of the eight places of a word and in the tail after the last word.
TEST(LowerAscii, EveryByteValueAnywhere) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  for (std::size_t shift = 0; shift < 8; ++shift) {
    const std::string text = std::string(shift, 'x') + all + "Z";
    std::string expected = text;
    for (char& c : expected)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    std::string lowered = text;
    LowerAscii(lowered);
    ASSERT_EQ(lowered, expected) << "shift " << shift;
  }
}

}  // namespace
}  // namespace linecore
