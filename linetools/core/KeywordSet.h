// Linesift's keywords and the test whether any of them occurs in a line: one pass over the line
// for all keywords together, with exactly the answer of testing them one after another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linecore {

class KeywordSet {
 public:
  // The keywords as given: not trimmed, not lower-cased. An empty keyword occurs nowhere.
  explicit KeywordSet(const std::vector<std::string>& keywords);

  // True when the bytes of some keyword appear contiguously in the line, at any byte position.
  bool OccursIn(std::string_view line) const;

 private:
  // A keyword, the bytes the filter looks at in it, and where they stand.
  struct Entry {
    std::uint32_t slot;
    std::uint32_t gram;
    std::uint32_t keyword;
    std::uint32_t offset;
  };

  // Keywords of 1, 2 or 3 bytes are looked at whole, longer ones through the 4 of their bytes
  // that the fewest other keywords share: one class of keywords for each of those lengths.
  struct LengthClass {
    // One bit per hash slot of the bytes looked at, so that most positions of a line are ruled
    // out by one bit test.
    std::vector<std::uint64_t> filter;
    // Finds a set bit's keywords without a search: the number of set bits in the words before
    // each word, and for each set bit in slot order its first entry (one more closes the last).
    std::vector<std::uint32_t> setBitsBefore;
    std::vector<std::uint32_t> firstEntry;
    std::vector<Entry> entries;  // in slot order
  };

  bool MatchesAt(std::string_view line, std::size_t position, const LengthClass& lengthClass,
                 std::uint32_t slot, std::uint32_t gram) const;

  std::vector<std::string> keywords_;  // the non-empty ones
  LengthClass classes_[4];
};

}  // namespace linecore
