// Keywords' search forms: lower-cased, in UTF-8, GB18030 or both, and the encoding's names.
#include "linetools/core/KeywordEncodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linecore {
namespace {

using Forms = std::vector<std::string>;

struct Case {
  const char* name;
  std::string keyword;
  Forms utf8;
  Forms gb18030;
  Forms both;
};

// 张三 is E5 BC A0 E4 B8 89 in UTF-8 and D5 C5 C8 FD in GB18030.
const std::vector<Case> kCases = {
    {"ascii lower-cased, once", "@GMail", {"@gmail"}, {"@gmail"}, {"@gmail"}},
    {"chinese",
     "张三",
     {"\xE5\xBC\xA0\xE4\xB8\x89"},
     {"\xD5\xC5\xC8\xFD"},
     {"\xE5\xBC\xA0\xE4\xB8\x89", "\xD5\xC5\xC8\xFD"}},
    {"chinese and a capital",
     "张A",
     {"\xE5\xBC\xA0"
      "a"},
     {"\xD5\xC5"
      "a"},
     {"\xE5\xBC\xA0"
      "a",
      "\xD5\xC5"
      "a"}},
    // 丄 is 81 41 in GB18030: its second byte is lowered, as it is in the lines.
    {"second byte lowered like the lines'",
     "丄",
     {"\xE4\xB8\x84"},
     {"\x81\x61"},
     {"\xE4\xB8\x84", "\x81\x61"}},
    {"beyond GB2312: four bytes",
     "😀",
     {"\xF0\x9F\x98\x80"},
     {"\x94\x39\xFC\x36"},
     {"\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"}},
    {"no valid UTF-8: its own bytes", "\xD5\xC5X", {"\xD5\xC5x"}, {"\xD5\xC5x"}, {"\xD5\xC5x"}},
    {"empty stays empty", "", {""}, {""}, {""}},
};

TEST(KeywordEncodingsTest, FormsOfOneKeyword) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeywordSearchForms({c.keyword}, KeywordEncoding::Utf8), c.utf8);
    EXPECT_EQ(KeywordSearchForms({c.keyword}, KeywordEncoding::Gb18030), c.gb18030);
    EXPECT_EQ(KeywordSearchForms({c.keyword}, KeywordEncoding::Both), c.both);
  }
}

TEST(KeywordEncodingsTest, KeywordsKeepTheirOrder) {
  EXPECT_EQ(KeywordSearchForms({"B", "三", "a"}, KeywordEncoding::Both),
            (Forms{"b", "\xE4\xB8\x89", "\xC8\xFD", "a"}));
}

TEST(KeywordEncodingsTest, Names) {
  EXPECT_EQ(ParseKeywordEncoding("utf8"), KeywordEncoding::Utf8);
  EXPECT_EQ(ParseKeywordEncoding("gb18030"), KeywordEncoding::Gb18030);
  EXPECT_EQ(ParseKeywordEncoding("both"), KeywordEncoding::Both);
  for (const char* wrong : {"", "UTF8", "utf-8", "gbk", "both "})
    EXPECT_EQ(ParseKeywordEncoding(wrong), std::nullopt) << wrong;
}

}  // namespace
}  // namespace linecore
