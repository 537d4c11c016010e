// Encoding a page in its character set: characters the set lacks become decimal references,
// never '?' or nothing, and what is encoded decodes back.
#include <gtest/gtest.h>

#include "editor/BrowserError.h"
#include "editor/Charset.h"

namespace {

using pagewell::DecodeCharset;
using pagewell::EncodeWithCharacterReferences;

// Encodes text into a named character set and compares the bytes with fixed expectations, then
// decodes encoded text again. A table of cases drives one parameterised test for encoding, while
// two plain tests cover the round trip and names that no character set has. The tests share no
// state, so they can run in any order.
struct EncodeCase {
  const char* name;
  QString text;
  QString charset;
  QByteArray bytes;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesTheBytesOfTheCharacterSet) {
  EXPECT_EQ(EncodeWithCharacterReferences(GetParam().text, GetParam().charset), GetParam().bytes);
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Charset, EncodeTest,
    testing::Values(
        EncodeCase{"Empty", QString(), "gb2312", QByteArray()},
        EncodeCase{"Markup", "<p class=\"x\">a&amp;b</p>", "gb2312", "<p class=\"x\">a&amp;b</p>"},
        EncodeCase{"Chinese", QStringLiteral("中文"), "gb2312", "\xD6\xD0\xCE\xC4"},
        // A face outside GB2312 (U+9F98), the euro sign and a character beyond the BMP.
        EncodeCase{"OutsideTheSet", QStringLiteral("龘€"), "gb2312", "&#40856;&#8364;"},
        EncodeCase{"SurrogatePairIsOneReference", QStringLiteral("a😀b"), "gb2312", "a&#128512;b"},
        EncodeCase{"NameInAnyCase", QStringLiteral("中"), "GB2312", "\xD6\xD0"},
        EncodeCase{"Utf8NeedsNoReferences", QStringLiteral("中😀"), "UTF-8",
                   "\xE4\xB8\xAD\xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// The round trip is not an identity. The decoder turns bytes into characters but leaves references
// alone, so 龘 (0x9F98 = 40856) comes back as "&#40856;".
TEST(Charset, DecodesWhatItEncoded) {
  const QString text = QStringLiteral("<p>中文 龘 😀</p>\r\n");
  EXPECT_EQ(DecodeCharset(EncodeWithCharacterReferences(text, "gb2312"), "gb2312"),
            QStringLiteral("<p>中文 &#40856; &#128512;</p>\r\n"));
}

TEST(Charset, UnknownCharacterSetFails) {
  EXPECT_FALSE(pagewell::IsKnownCharset("no-such-charset"));
  // A null name counts as unknown and does not fall back to a default.
  EXPECT_FALSE(pagewell::IsKnownCharset(QString()));
  EXPECT_TRUE(pagewell::IsKnownCharset("gb2312"));
  EXPECT_THROW(EncodeWithCharacterReferences("a", "no-such-charset"), pagewell::BrowserError);
  EXPECT_THROW(DecodeCharset("a", "no-such-charset"), pagewell::BrowserError);
}

}  // namespace
