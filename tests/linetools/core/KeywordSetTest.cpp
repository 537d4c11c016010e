// The keyword test against the plain one: each keyword searched for in turn.
#include "linetools/core/KeywordSet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "linetools/core/TextOps.h"

namespace linecore {
namespace {

using namespace std::string_literals;
using Keywords = std::vector<std::string>;

// The model both test suites compare with: plain substring search, byte for byte, so case and
// character boundaries play no part. An empty keyword is skipped because find would place it at
// offset 0 of every line, even an empty one; a list that is empty or holds only empty keywords
// therefore gives false.
bool AnyOccursOneAfterAnother(const Keywords& keywords, std::string_view line) {
  for (const std::string& keyword : keywords)
    if (!keyword.empty() && line.find(keyword) != std::string_view::npos) return true;
  return false;
}

// The name becomes part of the test's name, so within one suite it has to be unique and made of
// letters, digits and underscores.
struct OccursCase {
  const char* name;
  Keywords keywords;
  std::string line;
  bool occurs;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const OccursCase& c, std::ostream* out) {
  *out << c.name;
}

class OccursCases : public testing::TestWithParam<OccursCase> {};

TEST_P(OccursCases, AnswersAsTheKeywordsInTurn) {
  const OccursCase& c = GetParam();
  // Checks the table before the class: a wrong expectation ends the test here and is not mistaken
  // for a wrong answer of KeywordSet.
  ASSERT_EQ(AnyOccursOneAfterAnother(c.keywords, c.line), c.occurs) << "the case itself is wrong";
  EXPECT_EQ(KeywordSet(c.keywords).OccursIn(c.line), c.occurs);
}

// The misses are near ones. "xxabdefgh" lacks only the c of "abcdefgh", and "wxyz2tu-r-s" holds
// every keyword but for its last byte or with its bytes apart, so a test that compares only part
// of a keyword answers wrongly.
INSTANTIATE_TEST_SUITE_P(
    Cases, OccursCases,
    testing::Values(
        OccursCase{"AtStart", {"@qq"}, "@qq.com", true},
        OccursCase{"AtEnd", {".ru"}, "ivan@mail.ru", true},
        OccursCase{"WholeLine", {"abcdef"}, "abcdef", true},
        OccursCase{"LongerThanLine", {"abcdefg"}, "abcdef", false},
        OccursCase{"NoKeywords", {}, "anything", false},
        OccursCase{"EmptyKeywordOccursNowhere", {"", ""}, "anything", false},
        OccursCase{"EmptyLine", {"a", ""}, "", false},
        OccursCase{"OneByteKeyword", {"zz", "@"}, "a@b", true},
        OccursCase{"CaseCounts", {"Mail"}, "mail", false},
        OccursCase{"SpaceInside", {" x"}, "a x", true},
        OccursCase{"SpaceMissing", {" x"}, "ax", false},
        OccursCase{"TabIsNotSpace", {" x"}, "a\tx", false},
        // "\xb0\xa1\xb0\xa2": the keyword "\xa1\xb0" starts in the middle of the first character.
        OccursCase{"AcrossCharacterBoundary", {"\xa1\xb0"}, "\xb0\xa1\xb0\xa2", true},
        OccursCase{"HighBytes", {"\xff\xfe\x80"}, "a\xff\xfe\x80", true},
        OccursCase{"PrefixOfAnother", {"abcdefgh", "abc"}, "xxabcx", true},
        OccursCase{"LongerSharingPrefix", {"abc", "abcdefgh"}, "xxabdefgh", false},
        OccursCase{"Overlapping", {"aab", "aba"}, "aaba", true},
        OccursCase{"EveryLengthClass", {"q", "rs", "tuv", "wxyz1"}, "---wxyz1", true},
        OccursCase{"NoneOfManyLengths", {"q", "rs", "tuv", "wxyz1"}, "wxyz2tu-r-s", false}),
    [](const testing::TestParamInfo<OccursCase>& info) { return info.param.name; });

// The line ends FindLinesWithKeywords must give: the lines split at each CR and LF, trimmed, and
// each keyword searched for in turn.
std::vector<std::size_t> LineEndsOneAfterAnother(const Keywords& keywords, std::string_view text) {
  std::vector<std::size_t> ends;
  // The bound includes text.size(), so an empty text or one ending in a break yields a last empty
  // line, which no keyword can match. In a CR LF the LF likewise ends an empty line of its own,
  // which adds nothing to the result.
  for (std::size_t begin = 0; begin <= text.size();) {
    // Without a further break find_first_of gives npos, which min turns into the text's size. For
    // "a@qq\r\nb\rc@qq\nd@qq" and "@qq" the ends kept are 4, 12 and 17, the last being that size.
    const std::size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
    // Only the searched view is trimmed; the end recorded is still the offset of the break, behind
    // any trailing blanks.
    if (AnyOccursOneAfterAnother(keywords, TrimBytes(text.substr(begin, end - begin))))
      ends.push_back(end);
    begin = end + 1;
  }
  return ends;
}

struct TextCase {
  const char* name;
  Keywords keywords;
  std::string text;
  // Offsets in ascending order, one for each line that holds a keyword, however often it occurs
  // there.
  std::vector<std::size_t> lineEnds;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class TextCases : public testing::TestWithParam<TextCase> {};

TEST_P(TextCases, FindsTheLinesOfTheKeywordsInTurn) {
  const TextCase& c = GetParam();
  ASSERT_EQ(LineEndsOneAfterAnother(c.keywords, c.text), c.lineEnds) << "the case itself is wrong";
  std::vector<std::size_t> lineEnds{99};  // replaced, not added to
  KeywordSet(c.keywords).FindLinesWithKeywords(c.text, lineEnds);
  EXPECT_EQ(lineEnds, c.lineEnds);
}

// In " x x" the match at 0 starts in the trimmed blank and does not count, but the one at 2 does,
// so a search that gives up on a line after its first match would miss end 4. In "a\nb\nab\ncd"
// the keyword "ab\ncd" stands in the text but in no single line; end 6 comes from "ab" alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCases,
    testing::Values(TextCase{"EveryBreak", {"@qq"}, "a@qq\r\nb\rc@qq\nd@qq", {4, 12, 17}},
                    TextCase{"LastLineWithoutBreak", {"xyz1"}, "a\nxyz1", {6}},
                    TextCase{"EmptyText", {"a"}, "", {}},
                    TextCase{"NotAcrossABreak", {"ab", "ab\ncd"}, "a\nb\nab\ncd", {6}},
                    TextCase{"KeywordWithABreakNowhere", {"b\rc"}, "ab\rcd", {}},
                    TextCase{"TrimmedSpaceAtStart", {" x"}, " x\n\tx y\n  a x", {13}},
                    TextCase{"TrimmedSpaceAtEnd", {"x "}, "ax \nx y\na x\t", {7}},
                    TextCase{"BlankOnlyKeyword", {" "}, " a \na b", {7}},
                    TextCase{"SecondMatchInsideTheTrim", {" x"}, " x x", {4}},
                    TextCase{"ManyInOneLine", {"a"}, "aaaa\nb\naa", {4, 9}},
                    TextCase{"EveryLengthClass",
                             {"q", "rs", "tuv", "wxyz1"},
                             "wxyz1\nrs\n-\ntuv\nq",
                             {5, 8, 14, 16}}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Few distinct bytes make overlaps, shared prefixes and partial matches common; high bytes and
// the space stand where a signed byte or a trimmed keyword would go wrong.
class RandomText {
 public:
  // A fixed seed repeats the same data on each run with the same standard library, so the round
  // named in a failure can be reached again.
  explicit RandomText(unsigned seed) : random_(seed) {}

  std::string Bytes(std::size_t maxLength) {
    // Holds no CR or LF, so a generated string is exactly one line until a test adds breaks. The
    // braces add no terminating NUL, which lets sizeof serve as the count of choices.
    static constexpr char kAlphabet[] = {'a', 'b', 'c', '@', '.', ' ', '\x80', '\xa1', '\xff'};
    std::string text(Below(maxLength + 1), ' ');
    for (char& c : text) c = kAlphabet[Below(sizeof kAlphabet)];
    return text;
  }

  // Empty ones, pieces of lines, and prefixes or extensions of the keywords before them.
  Keywords KeywordsFor(const std::vector<std::string>& lines, std::size_t count) {
    Keywords keywords;
    for (std::size_t i = 0; i < count; ++i) {
      // On average one keyword in five is random or empty, two are cut from the lines so that
      // matches happen, and two are built from earlier keywords.
      switch (Below(5)) {
        case 0:
          keywords.push_back(Below(4) == 0 ? "" : Bytes(7));
          break;
        case 1:
        case 2: {
          const std::string& line = lines[Below(lines.size())];
          // The start may equal the line's size, where substr gives an empty keyword instead of
          // throwing; near the end the length of 1 to 8 is cut short.
          const std::size_t from = Below(line.size() + 1);
          keywords.push_back(line.substr(from, 1 + Below(8)));
          break;
        }
        default:
          if (keywords.empty()) {
            keywords.push_back(Bytes(5));
          } else {
            // This reference points into the vector that grows below. The new string is complete
            // before push_back can reallocate, so the reference is not read afterwards.
            const std::string& before = keywords[Below(keywords.size())];
            // A prefix may be empty or the whole keyword, and an extension may add nothing, so
            // duplicates occur too.
            keywords.push_back(Below(2) == 0 ? before.substr(0, Below(before.size() + 1))
                                             : before + Bytes(3));
          }
      }
    }
    return keywords;
  }

  // Gives 0 to bound - 1. The bound must be at least 1, since 0 would wrap to the largest size_t
  // and the result could index far outside a vector.
  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

 private:
  std::mt19937 random_;
};

TEST(KeywordSet, AgreesWithKeywordsInTurnOnRandomLines) {
  RandomText random(20261216);
  std::size_t occurred = 0, checked = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) lines.push_back(random.Bytes(30));
    // Every tenth round takes 500 keywords, the others 0 to 24, so both large sets and an empty
    // one can come up.
    const std::size_t count = round % 10 == 0 ? 500 : random.Below(25);
    const Keywords keywords = random.KeywordsFor(lines, count);
    const KeywordSet set(keywords);
    for (const std::string& line : lines) {
      ASSERT_EQ(set.OccursIn(line), AnyOccursOneAfterAnother(keywords, line))
          << "round " << round << ", line \"" << line << "\"";
      occurred += set.OccursIn(line);
      ++checked;
    }
  }
  // Both answers must be common, or the comparison proves little.
  EXPECT_GT(occurred, checked / 5);
  // 400 rounds of 200 lines make 80000 checks, so between 16001 and 63999 of them must find a
  // keyword.
  EXPECT_LT(occurred, checked * 4 / 5);
}

TEST(KeywordSet, FindsTheLinesOfTheKeywordsInTurnInRandomTexts) {
  RandomText random(20261217);
  // Kept across rounds, so each call receives the ends of the round before and must replace them.
  std::vector<std::size_t> lineEnds;
  std::size_t holding = 0, lines = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 100; ++i) pieces.push_back(random.Bytes(30));
    // Keywords with a break in them or blanks at their ends, beside the usual ones.
    Keywords keywords = random.KeywordsFor(pieces, round % 10 == 0 ? 500 : random.Below(25));
    // Lines are split at the LF, so this keyword can match nowhere, though its bytes may well
    // stand in the text.
    keywords.push_back(random.Bytes(2).append("\n").append(random.Bytes(2)));
    keywords.push_back(std::string(" ").append(random.Bytes(3)));
    keywords.push_back(random.Bytes(3).append("\t"));
    // The doubled breaks put empty lines between pieces, and the last entry leaves blanks at a
    // line's end for the trim. The draw below has to match the number of entries.
    static constexpr const char* kBreaks[] = {"\n", "\r\n", "\r", "\n\n", " \t\n"};
    std::string text;
    for (const std::string& piece : pieces) text += piece + kBreaks[random.Below(5)];
    const std::vector<std::size_t> expected = LineEndsOneAfterAnother(keywords, text);
    // A sample changes which bytes of a keyword are looked at, never what is found.
    KeywordSet(keywords, round % 2 == 0 ? std::string_view(text) : std::string_view())
        .FindLinesWithKeywords(text, lineEnds);
    ASSERT_EQ(lineEnds, expected) << "round " << round;
    holding += expected.size();
    // Counts pieces, not split lines: the empty lines from doubled breaks can hold no keyword and
    // would only dilute the share.
    lines += pieces.size();
  }
  // With 40000 pieces in all, the lines found must number between 8001 and 31999.
  EXPECT_GT(holding, lines / 5);
  EXPECT_LT(holding, lines * 4 / 5);
}

}  // namespace
}  // namespace linecore
