// Linesift's keywords and the test whether any of them occurs in a line: one pass over the line
// for all keywords together, with exactly the answer of testing them one after another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linetools {

class KeywordSet {
 public:
  // The keywords as given: not trimmed, not lower-cased. An empty keyword occurs nowhere.
  explicit KeywordSet(const std::vector<std::string>& keywords);

  // True when no keyword can occur anywhere (none given, or all empty).
  bool Empty() const { return keywords_.empty(); }

  // True when the bytes of some keyword appear contiguously in the line, at any byte position.
  bool OccursIn(std::string_view line) const;

 private:
  // A keyword and the filter slot of its leading bytes.
  struct Entry {
    std::uint32_t slot;
    std::uint32_t keyword;
  };

  bool MatchesAt(std::string_view line, std::size_t position, std::size_t gram,
                 std::uint32_t slot) const;

  std::vector<std::string> keywords_;  // the non-empty ones
  // For each g from 1 to 4, keywords looked at through their first g bytes (all of them when
  // shorter than 5): one bit per hash slot of those bytes, so that most positions of a line are
  // ruled out by one bit test, and the keywords sorted by slot for the positions that are not.
  std::vector<std::uint64_t> filter_[4];
  std::vector<Entry> entries_[4];
};

}  // namespace linetools
