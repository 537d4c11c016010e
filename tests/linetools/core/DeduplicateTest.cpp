// Uniqline's run and save: which lines become keys, what the observer sees, what is written.
#include "linetools/core/Deduplicate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "linetools/core/LineFileWriter.h"
#include "tests/support/TempFolder.h"

namespace linecore {
namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using Keys = std::multiset<std::string>;
using namespace std::string_literals;

class DeduplicateRun : public testing::Test {
 protected:
  // Built once: the table's million buckets are what the window keeps for its whole life too.
  static void SetUpTestSuite() { table_ = new THashTableBig(16); }
  static void TearDownTestSuite() { delete table_; }
  void SetUp() override { table_->Clear(); }

  Keys Run(std::string_view text) {
    LineList lines = LineList::FromText(text);
    DeduplicateLines(lines, *table_, nullptr);
    Keys keys;
    for (int i = 0; i < table_->Count(); ++i) keys.insert(std::string(table_->Keys(i)));
    return keys;
  }

  static THashTableBig* table_;
};

THashTableBig* DeduplicateRun::table_ = nullptr;

struct RunCase {
  const char* name;
  std::string text;
  Keys keys;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* out) {
  *out << c.name;
}

class DeduplicateCases : public DeduplicateRun, public testing::WithParamInterface<RunCase> {};

TEST_P(DeduplicateCases, KeepsEachDistinctNonEmptyLineOnce) {
  EXPECT_EQ(Run(GetParam().text), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeduplicateCases,
    testing::Values(RunCase{"FirstEqualsThird", "apple\r\npear\r\napple\r\n", {"apple", "pear"}},
                    RunCase{"CaseAndSpacesCount", "a\nA\n a\na \na\n", {"a", "A", " a", "a "}},
                    RunCase{"EmptyLinesDropped", "\n\r\n\rx\n\n", {"x"}},
                    RunCase{"BlankLineKept", "   \n   \n", {"   "}}, RunCase{"EmptyInput", "", {}},
                    RunCase{"LinesAfterNulIgnored", "a\nb\0c\nd\n"s, {"a", "b"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST_F(DeduplicateRun, ObserverSeesEveryLineBeforeItIsAdded) {
  LineList lines = LineList::FromText("x\n\nx\ny");
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  std::vector<int> countsSeen;
  DeduplicateLines(lines, *table_, [&](std::size_t index, std::size_t count) {
    calls.emplace_back(index, count);
    countsSeen.push_back(table_->Count());
  });
  EXPECT_EQ(calls,
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
  EXPECT_EQ(countsSeen, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(table_->Count(), 2);
}

// A large run gives back the pages behind it as it goes; lines shorter than a page make sure the
// ones that follow a release share its boundary page.
TEST_F(DeduplicateRun, LargeInputKeepsEveryKeyIntactAfterReleases) {
  std::string text;
  std::set<std::string> distinct;
  for (int i = 0; text.size() < (40u << 20); ++i) {
    const int key = i % 700;
    std::string line = std::to_string(key) + std::string(100, static_cast<char>('a' + key % 26));
    text += line + "\r\n";
    distinct.insert(std::move(line));
  }
  EXPECT_EQ(Run(text), Keys(distinct.begin(), distinct.end()));
}

TEST_F(DeduplicateRun, SavedFileEndsEveryLineInCrLf) {
  TempFolder folder;
  const std::string path = folder.Path("out.txt");
  ASSERT_EQ(Run("b\r\na\nb\n  "), (Keys{"  ", "a", "b"}));  // the last line has no break
  SaveKeys(*table_, path);
  std::string expected;
  for (int i = 0; i < table_->Count(); ++i) expected += std::string(table_->Keys(i)) + "\r\n";
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(DeduplicateRun, EmptyTableSavesAnEmptyFile) {
  TempFolder folder;
  const std::string path = folder.Path("out.txt");
  SaveKeys(*table_, path);
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(ReadFile(path), "");
}

}  // namespace
}  // namespace linecore
