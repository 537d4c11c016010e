// Linesift's runs over loaded line lists and its result.
#include "Filter.h"

#include <algorithm>

#include "TextOps.h"

namespace linetools {

namespace {

// Gives a consumed line list's memory back in steps large enough that it costs nothing next to
// the work per line, and small enough that a run holds little more than one copy of its input.
class ReleaseBehind {
 public:
  explicit ReleaseBehind(LineList& lines) : lines_(lines) {}
  void Passing(std::string_view line) {
    if (releasedUpTo_ == nullptr) releasedUpTo_ = line.data();
    if (static_cast<std::size_t>(line.data() - releasedUpTo_) >= kStep) {
      lines_.ReleaseBefore(line);
      releasedUpTo_ = line.data();
    }
  }

 private:
  static constexpr std::size_t kStep = std::size_t{16} << 20;
  LineList& lines_;
  const char* releasedUpTo_ = nullptr;
};

}  // namespace

void AddTrimmedLines(LineList& file2, THashTable& table, const LineObserver& beforeLine) {
  const std::size_t count = file2.Count();
  std::size_t index = 0;
  ReleaseBehind release(file2);
  for (const std::string_view line : file2) {
    if (beforeLine) beforeLine(index, count);
    const std::string_view trimmed = TrimBytes(line);
    if (!trimmed.empty()) table.Add(trimmed, nullptr);
    release.Passing(line);
    ++index;
  }
}

void KeepLinesNotInTable(LineList& file1, THashTable& table, ResultList& results,
                         const LineObserver& beforeLine) {
  const std::size_t count = file1.Count();
  std::size_t index = 0;
  ReleaseBehind release(file1);
  for (const std::string_view line : file1) {
    if (beforeLine) beforeLine(index, count);
    const std::string_view trimmed = TrimBytes(line);
    if (!trimmed.empty() && !table.Exists(trimmed)) results.Append(trimmed);
    release.Passing(line);
    ++index;
  }
}

void KeepLinesWithoutKeywords(LineList& file1, const KeywordSet& keywords, ResultList& results,
                              const LineObserver& beforeLine) {
  const std::size_t count = file1.Count();
  std::size_t index = 0;
  ReleaseBehind release(file1);
  std::string lowered;
  for (const std::string_view line : file1) {
    if (beforeLine) beforeLine(index, count);
    const std::string_view trimmed = TrimBytes(line);
    if (!trimmed.empty()) {
      LowerAsciiInto(trimmed, lowered);
      if (!keywords.OccursIn(lowered)) results.Append(lowered);
    }
    release.Passing(line);
    ++index;
  }
}

void DeduplicateResults(ResultList& results, THashTable& table, const LineObserver& beforeLine) {
  table.Clear();
  const std::size_t count = results.Count();
  std::size_t index = 0;
  for (const std::string_view line : results) {
    if (beforeLine) beforeLine(index, count);
    const std::string_view trimmed = TrimBytes(line);
    if (!trimmed.empty()) table.Add(trimmed, nullptr);
    ++index;
  }
  results.Clear();
  const int keys = table.Count();
  for (int i = 0; i < keys; ++i) results.Append(table.Keys(i));
}

void DropBlankKeywords(std::vector<std::string>& keywords) {
  // Deleting from the last entry to the first leaves the same list as this single pass.
  std::erase_if(keywords, [](const std::string& keyword) { return TrimBytes(keyword).empty(); });
}

}  // namespace linetools
