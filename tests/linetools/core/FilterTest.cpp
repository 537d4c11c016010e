// Linesift's runs: which lines reach the result, in which form and order, what the observer sees.
#include "linetools/core/Filter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace linecore {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;
using Calls = std::vector<std::pair<std::size_t, std::size_t>>;

// Runs the filters by second file and by keywords, and the deduplication of their results, on
// small tables of cases and on large inputs. In the file filter, the trimmed lines of file 2
// become table keys, and the lines of file 1 not found there are appended to the result list.
// Deduplication then reuses that same table: it replaces the keys with the distinct results and
// rewrites the list in the table's order. The table outlives each test, so it is cleared before
// each one, while the result list belongs to a single test.
Lines Read(const ResultList& results) {
  Lines lines;
  for (const std::string_view line : results) lines.emplace_back(line);
  return lines;
}

class LinesiftRun : public testing::Test {
 protected:
  // Built once: the window keeps one table of a million buckets for its whole life too.
  static void SetUpTestSuite() { table_ = new THashTableBig(16); }
  static void TearDownTestSuite() { delete table_; }
  void SetUp() override { table_->Clear(); }

  // File 2 has to be in the table before file 1 is looked up. Both containers are cleared first,
  // so a test may call this more than once. The results stay in results_ and the keys in the
  // table, where a following DeduplicateResults finds them.
  Lines FilterByFile(std::string_view file1, std::string_view file2) {
    table_->Clear();
    results_.Clear();
    LineList lines = LineList::FromText(file2);
    AddTrimmedLines(lines, *table_, nullptr);
    lines = LineList::FromText(file1);
    KeepLinesNotInTable(lines, *table_, results_, nullptr);
    return Read(results_);
  }

  // Takes the keywords by value because DropBlankKeywords edits the list in place. The table plays
  // no part here; only results_ needs clearing, since the run appends to it.
  Lines FilterByKeywords(std::string_view file1, Lines keywords) {
    results_.Clear();
    DropBlankKeywords(keywords);
    LineList lines = LineList::FromText(file1);
    KeepLinesWithoutKeywords(lines, KeywordSet(keywords), results_, nullptr);
    return Read(results_);
  }

  // Bucket order, which the tests do not restate: the table's own Keys.
  Lines TableKeys() {
    Lines keys;
    for (int i = 0; i < table_->Count(); ++i) keys.emplace_back(table_->Keys(i));
    return keys;
  }

  static THashTableBig* table_;
  ResultList results_;
};

THashTableBig* LinesiftRun::table_ = nullptr;

struct FileCase {
  const char* name;
  std::string file1;
  std::string file2;
  Lines result;
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

class FilterByFileCases : public LinesiftRun, public testing::WithParamInterface<FileCase> {};

TEST_P(FilterByFileCases, KeepsTrimmedLinesOfFile1NotInFile2) {
  EXPECT_EQ(FilterByFile(GetParam().file1, GetParam().file2), GetParam().result);
}

// Results are listed in file 1's order, repeats included: r, q, r, s, r without s leaves r, q, r,
// r. Matching compares whole trimmed lines byte for byte, so ab does not remove abc, and 0x41
// differs from 0x61.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterByFileCases,
    testing::Values(
        FileCase{"TrimmedFormsMatch", " \ta@b.c \t\r\nkeep\r\n", "a@b.c\r\n", {"keep"}},
        FileCase{"File2TrimmedToo", "a@b.c\r\n", "\t a@b.c  \r\n", {}},
        FileCase{"SurvivorsTrimmed", "  x y\t\r\n", "z\r\n", {"x y"}},
        FileCase{"CaseKept", "Ann@b.c\nann@b.c\nANN@B.C\n", "ann@b.c\n", {"Ann@b.c", "ANN@B.C"}},
        FileCase{"RepeatsKeptInOrder", "r\nq\nr\ns\nr\n", "s\n", {"r", "q", "r", "r"}},
        FileCase{"EmptyFile2", "b\n\n  \na\n b \n", "", {"b", "a", "b"}},
        FileCase{"BlankLinesOfFile2MatchNothing", "a\n \n", " \n\t\n", {"a"}},
        FileCase{"NotLowerCased", "\x81\x41x\n", "\x81\x61x\n", {"\x81\x41x"}},
        FileCase{"EmptyFile1", "", "a\n", {}},
        // Far more keys than lines to look up: the lines go to the table without the bit set.
        FileCase{"File2MuchLongerThanFile1", "c\nk\n", "a\nb\nc\nd\ne\nf\ng\nh\n", {"k"}},
        FileCase{"OnlyWholeLinesMatch", "abc\nab\n", "ab\n", {"abc"}}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// The inner tab of the last line stays, as trimming touches only the ends; both sides are trimmed
// alike, so the indented b matches too.
TEST_F(LinesiftRun, SameFileTwiceLeavesNothing) {
  const std::string file = "a\r\n  b\r\na\r\n\r\nC\tc\r\n";
  EXPECT_EQ(FilterByFile(file, file), Lines{});
}

TEST_F(LinesiftRun, RepeatsAreDeduplicatedOnceIntoKeysOrder) {
  ASSERT_EQ(FilterByFile("r\nq\nr\nr\nQ\n", "x\n"), (Lines{"r", "q", "r", "r", "Q"}));
  // The table still holds x from file 2 at this point. A count of 3 (r, q, Q) shows that x is gone
  // and that case keeps q and Q apart.
  DeduplicateResults(results_, *table_, nullptr);
  EXPECT_EQ(table_->Count(), 3);
  EXPECT_EQ(Read(results_), TableKeys());
}

TEST_F(LinesiftRun, DeduplicationReplacesWhatTheTableHeld) {
  table_->Add("from file 2", nullptr);
  results_.Append("a");
  results_.Append("a");
  DeduplicateResults(results_, *table_, nullptr);
  EXPECT_EQ(Read(results_), Lines{"a"});
  EXPECT_EQ(TableKeys(), Lines{"a"});
}

// An empty result must still clear the table, or the old key would pass for a result.
TEST_F(LinesiftRun, DeduplicationOfAnEmptyResultStaysEmpty) {
  table_->Add("left over", nullptr);
  DeduplicateResults(results_, *table_, nullptr);
  EXPECT_TRUE(results_.Empty());
  EXPECT_EQ(table_->Count(), 0);
}

struct KeywordCase {
  const char* name;
  std::string file1;
  Lines keywords;
  Lines result;
};

void PrintTo(const KeywordCase& c, std::ostream* out) {
  *out << c.name;
}

class FilterByKeywordsCases : public LinesiftRun,
                              public testing::WithParamInterface<KeywordCase> {};

TEST_P(FilterByKeywordsCases, KeepsTrimmedLowerCasedLinesWithoutKeywords) {
  EXPECT_EQ(FilterByKeywords(GetParam().file1, GetParam().keywords), GetParam().result);
}

// Four lines with text and one blank; after trimming and lower-casing, the first and last are the
// same address.
const std::string kMail = " Ann@QQ.com\r\nbob@163.COM \r\n\r\n\tcy@qq.cn\r\nann@qq.com\r\n";

// Lines are trimmed and lower-cased before the search, but keywords are used as given. So @QQ
// finds nothing, and the keyword " b" rejects "a b" but keeps the line " b", which has become "b".
// The search goes byte by byte: 0xa1 0xb0 is found at offset 1 of 0xb0 0xa1 0xb0 0xa2, across two
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterByKeywordsCases,
    testing::Values(
        KeywordCase{"RejectsLinesWithAnyKeyword", kMail, {"@qq.c", "163"}, {}},
        KeywordCase{"KeepsRepeats", kMail, {"163"}, {"ann@qq.com", "cy@qq.cn", "ann@qq.com"}},
        KeywordCase{
            "EmptyList", kMail, {}, {"ann@qq.com", "bob@163.com", "cy@qq.cn", "ann@qq.com"}},
        KeywordCase{"BlankList",
                    kMail,
                    {"", "  ", "\t"},
                    {"ann@qq.com", "bob@163.com", "cy@qq.cn", "ann@qq.com"}},
        KeywordCase{"CapitalNeverMatches",
                    kMail,
                    {"@QQ", "COM"},
                    {"ann@qq.com", "bob@163.com", "cy@qq.cn", "ann@qq.com"}},
        KeywordCase{"KeywordKeptUntrimmed", "a b\nab\n b\n", {" b"}, {"ab", "b"}},
        KeywordCase{
            "BlankKeywordsDroppedOthersKept", "a b\nab\nc\n", {" ", " b", "\t", "c"}, {"ab"}},
        // 0x81 0x41 becomes 0x81 0x61: the changed line is what the keywords see and what is kept.
        KeywordCase{
            "SecondByteLowerCased", "\x81\x41\x81\x5a\n", {"\x81\x41"}, {"\x81\x61\x81\x7a"}},
        KeywordCase{"SecondByteMatchesLowerCasedKeyword", "\x81\x41\n", {"\x81\x61"}, {}},
        KeywordCase{
            "AcrossCharacterBoundary", "\xb0\xa1\xb0\xa2\n\xb0\xa2\n", {"\xa1\xb0"}, {"\xb0\xa2"}}),
    [](const testing::TestParamInfo<KeywordCase>& info) { return info.param.name; });

// A keyword of only spaces, tabs or the control byte 0x01 counts as blank, as does an empty one.
// The survivors keep their order, case and outer spaces.
TEST(DropBlankKeywords, KeepsTheOthersAsTheyAre) {
  Lines keywords{" ", "\t", " Ab ", "", "x", "\x01\x20", "\xa1\xa1"};
  DropBlankKeywords(keywords);
  EXPECT_EQ(keywords, (Lines{" Ab ", "x", "\xa1\xa1"}));
}

TEST_F(LinesiftRun, EveryRunShowsEachLineToTheObserverFirst) {
  Calls calls;
  std::vector<int> countsSeen;
  const auto observe = [&](std::size_t index, std::size_t count) {
    calls.emplace_back(index, count);
    countsSeen.push_back(static_cast<int>(results_.Count()));
  };
  // Blank and repeated lines are reported too, so "x", "" and "x" make three calls.
  const Calls three{{0, 3}, {1, 3}, {2, 3}};

  LineList lines = LineList::FromText("x\n\nx");
  AddTrimmedLines(lines, *table_, observe);
  EXPECT_EQ(calls, three);

  calls.clear();
  countsSeen.clear();
  lines = LineList::FromText("a\nx\nb");
  KeepLinesNotInTable(lines, *table_, results_, observe);
  EXPECT_EQ(calls, three);
  // The observer runs before its line is handled: nothing is kept at a, a is kept by the time of
  // x, and x is rejected, so b still sees 1.
  EXPECT_EQ(countsSeen, (std::vector<int>{0, 1, 1}));

  calls.clear();
  countsSeen.clear();
  lines = LineList::FromText("c\nd\ne");
  KeepLinesWithoutKeywords(lines, KeywordSet({"d"}), results_, observe);
  EXPECT_EQ(calls, three);
  // results_ is not cleared between the runs, so counting starts at 2 with a and b; c makes it 3,
  // and the rejected d adds nothing.
  EXPECT_EQ(countsSeen, (std::vector<int>{2, 3, 3}));

  calls.clear();
  ASSERT_EQ(Read(results_), (Lines{"a", "b", "c", "e"}));
  DeduplicateResults(results_, *table_, observe);
  EXPECT_EQ(calls, (Calls{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
}

// Large inputs give back their pages behind the run; lines shorter than a page make the lines
// after each release share its boundary page.
TEST_F(LinesiftRun, LargeInputsSurviveTheReleaseOfTheirPages) {
  std::string file1, file2;
  Lines withoutFile2, withoutKeyword;
  // Stops once file 1 reaches 40 MiB. Keys repeat after 9000 lines, so both expected lists hold
  // repeats, in input order.
  for (int i = 0; file1.size() < (40u << 20); ++i) {
    const int key = i % 9000;
    const std::string line =
        std::to_string(key) + std::string(90, static_cast<char>('A' + key % 26));
    // The leading space and the CRLF are absent from file 2's copy, so the two match only once
    // trimmed.
    file1 += " " + line + "\r\n";
    if (key % 3 == 0) file2 += line + "\n";
    const std::string lowered =
        std::to_string(key) + std::string(90, static_cast<char>('a' + key % 26));
    // The file filter keeps the capitals, while the keyword filter returns lowered lines, hence
    // two forms of the same line.
    if (key % 3 != 0) withoutFile2.push_back(line);
    if (lowered.find("7c") == std::string::npos) withoutKeyword.push_back(lowered);
  }
  EXPECT_EQ(FilterByFile(file1, file2), withoutFile2);
  EXPECT_EQ(FilterByKeywords(file1, {"7c"}), withoutKeyword);
}

// The pauses a window serves its events in change nothing: the same results, with pauses made
// while the table's keys are read.
TEST_F(LinesiftRun, PausesWhileReadingTheTableChangeNothing) {
  // File 2 holds the even numbers below 50000, so only odd keys survive. Numbers below 5000 occur
  // twice in file 1, which gives 25000 results with 22500 distinct ones for the deduplication.
  std::string file1, file2;
  for (int i = 0; i < 50000; ++i) {
    file1 += "key " + std::to_string(i % 45000) + "\r\n";
    if (i % 2 == 0) file2 += "key " + std::to_string(i) + "\n";
  }
  const Lines unpaused = FilterByFile(file1, file2);
  DeduplicateResults(results_, *table_, nullptr);
  const Lines unpausedKeys = Read(results_);

  int pauses = 0;
  const Pause pause = [&pauses] { ++pauses; };
  // The table now holds the deduplicated survivors; left in place, they would reject the very
  // lines expected below.
  table_->Clear();
  results_.Clear();
  LineList lines = LineList::FromText(file2);
  AddTrimmedLines(lines, *table_, nullptr);
  lines = LineList::FromText(file1);
  KeepLinesNotInTable(lines, *table_, results_, nullptr, pause);
  EXPECT_EQ(Read(results_), unpaused);
  // Equal results prove something about pauses only if at least one was made.
  EXPECT_GT(pauses, 0);

  // Starts again from zero so that the last check counts the deduplication's own pauses.
  pauses = 0;
  DeduplicateResults(results_, *table_, nullptr, pause);
  EXPECT_EQ(Read(results_), unpausedKeys);
  EXPECT_GT(pauses, 0);
}

}  // namespace
}  // namespace linecore
