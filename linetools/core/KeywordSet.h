// Linesift's keywords and the test whether any of them occurs in a line: one pass over the text
// for all keywords together, with exactly the answer of testing them one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linecore {

class KeywordSet {
 public:
  // The keywords as given: not trimmed, not lower-cased. An empty keyword occurs nowhere. A
  // sample of the text to be searched, as it will be searched, makes the search faster.
  explicit KeywordSet(const std::vector<std::string>& keywords, std::string_view sample = {});

  // True when the bytes of some keyword appear contiguously in the line, at any byte position.
  bool OccursIn(std::string_view line) const;

  // The same for every line of `text` at once, the lines split at each CR and LF, each line
  // looked at as trimmed: replaces `lineEnds` by the offsets where the lines that hold a keyword
  // end (at their break, or at the end of the text), in increasing order.
  void FindLinesWithKeywords(std::string_view text, std::vector<std::size_t>& lineEnds) const;

 private:
  // A keyword, the bytes the filter looks at in it, and where they stand.
  struct Entry {
    std::size_t at;  // in bytes_
    std::size_t size;
    // Its first and last 8 bytes (of one shorter, its bytes and zeros), so that most matches are
    // checked in two compares.
    std::uint64_t head;
    std::uint64_t tail;
    std::uint32_t gram;
    std::uint32_t offset;
    // What a match must be checked for when lines are looked at within a whole text.
    bool holdsBreak;
    bool blankAtStart;
    bool blankAtEnd;
  };

  // Keywords of 1, 2 or 3 bytes are looked at whole, longer ones through the 4 of their bytes
  // that the fewest other keywords share: one class of keywords for each of those lengths.
  struct LengthClass {
    // One bit per hash slot of the bytes looked at, so that most positions are ruled out by one
    // bit test on a few kilobytes that stay in the nearest cache.
    std::vector<std::uint64_t> filter;
    // The set bits before each word of the filter, and for the n-th set bit its first entry
    // (its last entry ends at the next one's first): a set bit's keywords without a search, in a
    // few kilobytes however many slots there are.
    std::vector<std::uint32_t> setBitsBefore;
    std::vector<std::uint32_t> firstEntry;
    std::vector<Entry> entries;  // in slot order
  };

  // True when the keyword's bytes stand at `text`, which has `room` bytes, at least its size.
  static bool Matches(const Entry& entry, const char* text, std::size_t room,
                      const char* keywordBytes);

  // Calls accept(entry, start) for each match of a keyword, position by position and class by
  // class; accept returns 0 to go on, else where to go on from, or kStop.
  template <typename Accept>
  void FindMatches(std::string_view text, Accept&& accept) const;

  std::string bytes_;  // the distinct non-empty keywords one after another
  LengthClass classes_[4];
};

}  // namespace linecore
