// Linesift's runs over loaded line lists and its result.
#include "linetools/core/Filter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hashtable/KeyHash.h"
#include "linetools/core/TextOps.h"

namespace linecore {

namespace {

// Keys read from the table between two pauses: a few milliseconds' worth.
constexpr int kKeysPerPause = 1 << 14;

// What a keyword set is shown of the text it will search.
constexpr std::size_t kKeywordSampleBytes = std::size_t{1} << 20;

// Lines searched for keywords at once: well under a millisecond's work.
constexpr std::size_t kKeywordPieceBytes = std::size_t{64} << 10;

}  // namespace

// The table's keys as a small bit set that tells most absent keys without a lookup in the table,
// whose memory is far larger than the caches: a key whose two bits are not both set is absent.
// Both bits lie in one word, so a test costs one read, mostly from cache.
class KeyFilter {
 public:
  // With `build` false, a filter that passes every key: building reads every key of the table,
  // which only pays when about as many lines are looked up.
  KeyFilter(THashTable& table, bool build, const Pause& pause) {
    if (!build) {
      words_.assign(1, ~std::uint64_t{0});
      mask_ = 0;
      return;
    }
    const int count = table.Count();
    Size(static_cast<std::size_t>(count), pause);
    for (int i = 0; i < count; ++i) {
      Add(Hash(table.Keys(i)));
      if (pause && i % kKeysPerPause == kKeysPerPause - 1) pause();
    }
  }

  static std::uint64_t Hash(std::string_view key) { return KeyHash(key); }

  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&words_[Word(hash)]); }

  bool MayHold(std::uint64_t hash) const {
    const std::uint64_t bits = Bits(hash);
    return (words_[Word(hash)] & bits) == bits;
  }

 private:
  void Size(std::size_t keys, const Pause& pause) {
    std::size_t words = 1;
    while (words * 64 < keys * kBitsPerKey) words *= 2;
    // Tens of megabytes for a large table: their first touches are zeroed in pieces too.
    words_.reserve(words);
    while (words_.size() < words) {
      words_.resize(std::min(words, words_.size() + kKeysPerPause * kBitsPerKey / 64 * 16));
      if (pause) pause();
    }
    mask_ = words - 1;
  }
  void Add(std::uint64_t hash) { words_[Word(hash)] |= Bits(hash); }

  // About 2% of absent keys pass.
  static constexpr std::size_t kBitsPerKey = 16;

  // The low 12 bits of the hash choose the two bits, the ones above them the word.
  std::size_t Word(std::uint64_t hash) const { return (hash >> 12) & mask_; }
  static std::uint64_t Bits(std::uint64_t hash) {
    return (std::uint64_t{1} << (hash & 63)) | (std::uint64_t{1} << ((hash >> 6) & 63));
  }

  std::vector<std::uint64_t> words_;
  std::size_t mask_;
};

void AddTrimmedLines(LineList& file2, THashTable& table, const LineObserver& beforeLine) {
  const std::size_t count = file2.Count();
  std::size_t index = 0;
  for (const std::string_view line : file2) {
    if (beforeLine) beforeLine(index, count);
    const std::string_view trimmed = TrimBytes(line);
    if (!trimmed.empty()) table.Add(trimmed, nullptr);
    file2.ReleaseBehind(line);
    ++index;
  }
}

void KeepLinesNotInTable(LineList& file1, THashTable& table, ResultList& results,
                         const LineObserver& beforeLine) {
  KeepLinesNotInTable(file1, table, results, beforeLine, nullptr);
}

namespace {

// Calls visit(index, trimmed, kept) for each of the `count` lines from `next` on, in order, kept
// telling that the trimmed line is non-empty and not in the table.
template <typename LineIterator, typename Visit>
void SiftLines(LineIterator next, std::size_t count, const KeyFilter& filter, THashTable& table,
               Visit&& visit) {
  // Lines pass three stages some lines apart, so that the memory each stage reads has arrived
  // when it runs: hash the line and fetch its filter word; test the filter and announce a key
  // that passes to the table; look it up. One line at a time would wait on every miss in turn.
  constexpr std::size_t kLead = THashTable::LookupLeadDistance;
  constexpr std::size_t kRing = 2 * kLead;
  struct Ahead {
    std::string_view trimmed;
    std::uint64_t hash;
    bool maybeInTable;
  };
  std::array<Ahead, kRing> ahead{};
  std::size_t hashed = 0;
  const auto hashNext = [&](Ahead& line) {
    if (hashed == count) return;
    line.trimmed = TrimBytes(*next);
    ++hashed;
    if (hashed < count) ++next;
    line.hash = KeyFilter::Hash(line.trimmed);
    filter.Prefetch(line.hash);
  };
  const auto testFilter = [&](Ahead& line) {
    line.maybeInTable = !line.trimmed.empty() && filter.MayHold(line.hash);
    if (line.maybeInTable) table.PrefetchKey(line.trimmed);
  };

  for (std::size_t i = 0; i < kRing; ++i) hashNext(ahead[i]);
  for (std::size_t i = 0; i < kLead; ++i) testFilter(ahead[i]);
  for (std::size_t index = 0; index < count; ++index) {
    Ahead& line = ahead[index % kRing];
    visit(index, line.trimmed,
          !line.trimmed.empty() && !(line.maybeInTable && table.Exists(line.trimmed)));
    hashNext(line);
    testFilter(ahead[(index + kLead) % kRing]);
  }
}

}  // namespace

void KeepLinesNotInTable(LineList& file1, THashTable& table, ResultList& results,
                         const LineObserver& beforeLine, const Pause& pause) {
  const std::size_t count = file1.Count();
  const KeyFilter filter(table, count >= static_cast<std::size_t>(table.Count()) / 2, pause);
  SiftLines(file1.begin(), count, filter, table,
            [&](std::size_t index, std::string_view trimmed, bool kept) {
              if (beforeLine) beforeLine(index, count);
              if (kept) results.Append(trimmed);
              file1.ReleaseBehind(trimmed);
            });
}

KeywordSet KeywordSetFor(const std::vector<std::string>& keywords, const LineList& file1) {
  std::string sample;
  if (!file1.Empty())
    LowerAsciiInto(
        std::string_view(file1.begin()->data(), std::min(file1.TextBytes(), kKeywordSampleBytes)),
        sample);
  return KeywordSet(keywords, sample);
}

void KeepLinesWithoutKeywords(LineList& file1, const KeywordSet& keywords, ResultList& results,
                              const LineObserver& beforeLine) {
  const std::size_t count = file1.Count();
  std::size_t index = 0;
  std::vector<std::string_view> lines;
  std::string lowered;
  std::vector<std::size_t> lineEnds;
  LineList::Iterator next = file1.begin();
  const LineList::Iterator end = file1.end();
  while (next != end) {
    // Lines are searched a piece of the text at a time, lower-cased as the piece is copied; a
    // piece is small enough that the observer, a window's events, is not kept waiting.
    lines.clear();
    for (std::size_t bytes = 0; next != end && bytes < kKeywordPieceBytes; ++next) {
      lines.push_back(*next);
      bytes += next->size() + 1;
    }
    const char* begin = lines.front().data();
    LowerAsciiInto(std::string_view(begin, lines.back().data() + lines.back().size() - begin),
                   lowered);
    keywords.FindLinesWithKeywords(lowered, lineEnds);
    std::size_t holding = 0;
    for (const std::string_view line : lines) {
      if (beforeLine) beforeLine(index, count);
      const auto at = static_cast<std::size_t>(line.data() - begin);
      while (holding < lineEnds.size() && lineEnds[holding] < at + line.size()) ++holding;
      const bool holdsKeyword = holding < lineEnds.size() && lineEnds[holding] == at + line.size();
      const std::string_view trimmed = TrimBytes(std::string_view(lowered).substr(at, line.size()));
      if (!trimmed.empty() && !holdsKeyword) results.Append(trimmed);
      file1.ReleaseBehind(line);
      ++index;
    }
  }
}

void DeduplicateResults(ResultList& results, THashTable& table, const LineObserver& beforeLine) {
  DeduplicateResults(results, table, beforeLine, nullptr);
}

void DeduplicateResults(ResultList& results, THashTable& table, const LineObserver& beforeLine,
                        const Pause& pause) {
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
  for (int i = 0; i < keys; ++i) {
    results.Append(table.Keys(i));
    if (pause && i % kKeysPerPause == kKeysPerPause - 1) pause();
  }
}

void DropBlankKeywords(std::vector<std::string>& keywords) {
  // Deleting from the last entry to the first leaves the same list as this single pass.
  std::erase_if(keywords, [](const std::string& keyword) { return TrimBytes(keyword).empty(); });
}

}  // namespace linecore
