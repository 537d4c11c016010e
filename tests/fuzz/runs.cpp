// The line tools' runs against plain versions written here: Uniqline's de-duplication, the
// filter by file, the filter by keywords and the result de-duplication.
//
// Input: the text of file 1 and of file 2, each after a two-byte length, then keywords, each
// after a one-byte length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "hashtable/HashTable.h"
#include "linetools/core/Deduplicate.h"
#include "linetools/core/Filter.h"
#include "linetools/core/KeywordSet.h"
#include "linetools/core/LineList.h"
#include "linetools/core/ResultList.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTables.h"
#include "tests/fuzz/ReferenceLines.h"

namespace {

using fuzz::Lowered;
using fuzz::SplitLines;
using fuzz::Trimmed;
using linecore::LineList;
using linecore::ResultList;

// The big table's rules on fewer buckets, emptied for each use: one per process, since a table
// per input would spend most of the fuzzer's time on walks over the bucket array.
fuzz::FewBucketTable& EmptyTable() {
  static fuzz::FewBucketTable table(16);
  table.Clear();
  return table;
}

// The distinct non-empty lines in the table's order: by bucket, then by unsigned bytes.
std::vector<std::string> InTableOrder(const std::vector<std::string>& lines) {
  std::set<std::string> distinct(lines.begin(), lines.end());
  distinct.erase(std::string());
  std::vector<std::string> ordered(distinct.begin(), distinct.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return fuzz::FewBucketTable::BucketOf(a) < fuzz::FewBucketTable::BucketOf(b);
  });
  return ordered;
}

std::vector<std::string> KeysOf(THashTable& table) {
  std::vector<std::string> keys;
  const int count = table.Count();
  for (int i = 0; i < count; ++i) keys.push_back(table.Keys(i));
  return keys;
}

std::vector<std::string> LinesOf(const ResultList& results) {
  std::vector<std::string> lines(results.begin(), results.end());
  FUZZ_CHECK(lines.size() == results.Count());
  return lines;
}

// An observer that checks it is called once per line, in order, with the line count.
class Calls {
 public:
  explicit Calls(std::size_t count) : count_(count) {}
  linecore::LineObserver Observer() {
    return [this](std::size_t index, std::size_t count) {
      FUZZ_CHECK(index == next_ && count == count_);
      ++next_;
    };
  }
  bool AllMade() const { return next_ == count_; }

 private:
  std::size_t count_;
  std::size_t next_ = 0;
};

// Each text's reference lines are split once per input and handed to every run that reads it.
void Deduplicate(const std::string& text, const std::vector<std::string>& referenceLines) {
  LineList lines = LineList::FromText(text);
  THashTable& table = EmptyTable();
  Calls calls(lines.Count());
  linecore::DeduplicateLines(lines, table, calls.Observer());
  FUZZ_CHECK(calls.AllMade());
  FUZZ_CHECK(KeysOf(table) == InTableOrder(referenceLines));
}

void FilterByFile(const std::string& text1, const std::vector<std::string>& referenceLines1,
                  const std::string& text2, const std::vector<std::string>& referenceLines2) {
  std::set<std::string> file2;
  for (const std::string& line : referenceLines2) file2.insert(Trimmed(line));
  std::vector<std::string> expected;
  for (const std::string& line : referenceLines1) {
    const std::string trimmed = Trimmed(line);
    if (!trimmed.empty() && !file2.count(trimmed)) expected.push_back(trimmed);
  }

  THashTable& table = EmptyTable();
  LineList lines2 = LineList::FromText(text2);
  Calls calls2(lines2.Count());
  linecore::AddTrimmedLines(lines2, table, calls2.Observer());
  FUZZ_CHECK(calls2.AllMade());
  ResultList results;
  LineList lines1 = LineList::FromText(text1);
  Calls calls1(lines1.Count());
  linecore::KeepLinesNotInTable(lines1, table, results, calls1.Observer());
  FUZZ_CHECK(calls1.AllMade());
  FUZZ_CHECK(LinesOf(results) == expected);
}

// Returns the result, which the de-duplication then works on.
ResultList FilterByKeywords(const std::string& text1,
                            const std::vector<std::string>& referenceLines1,
                            const std::vector<std::string>& keywords) {
  std::vector<std::string> expected;
  for (const std::string& line : referenceLines1) {
    const std::string lowered = Lowered(Trimmed(line));
    const bool hit = std::any_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
      return !keyword.empty() && lowered.find(keyword) != std::string::npos;
    });
    if (!lowered.empty() && !hit) expected.push_back(lowered);
  }

  ResultList results;
  LineList lines = LineList::FromText(text1);
  Calls calls(lines.Count());
  linecore::KeepLinesWithoutKeywords(lines, linecore::KeywordSet(keywords), results,
                                     calls.Observer());
  FUZZ_CHECK(calls.AllMade());
  FUZZ_CHECK(LinesOf(results) == expected);
  return results;
}

void DeduplicateResults(ResultList& results) {
  std::vector<std::string> trimmed;
  for (const std::string& line : LinesOf(results)) trimmed.push_back(Trimmed(line));
  const std::vector<std::string> expected = InTableOrder(trimmed);

  THashTable& table = EmptyTable();
  table.Add("left from an earlier run", nullptr);
  Calls calls(results.Count());
  linecore::DeduplicateResults(results, table, calls.Observer());
  FUZZ_CHECK(calls.AllMade());
  FUZZ_CHECK(LinesOf(results) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::string text1 = input.LongString();
  const std::string text2 = input.LongString();
  std::vector<std::string> keywords;
  while (!input.Empty()) keywords.push_back(input.ShortString());

  const std::vector<std::string> lines1 = SplitLines(text1);
  const std::vector<std::string> lines2 = SplitLines(text2);
  Deduplicate(text1, lines1);
  FilterByFile(text1, lines1, text2, lines2);
  ResultList results = FilterByKeywords(text1, lines1, keywords);
  // Lines as they stand in file 2, so that the de-duplication has surrounding bytes to trim.
  for (const std::string& line : lines2) results.Append(line);
  DeduplicateResults(results);
  return 0;
}
