// The lines of one share of a run with choices: which are kept, how often each distinct line
// occurs and which line is its first, and the share's result in the order asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linetools/core/KeywordSet.h"
#include "linetools/engine/PrefixSort.h"
#include "linetools/engine/RunRequest.h"
#include "os/PageArray.h"

namespace lineengine {

// A line as the run sees it: `shown` is what is written (trimmed, lower-cased as the command
// wants), `key` what is compared (folded for --ignore-case).
struct ShapedLine {
  std::string_view shown;
  std::string_view key;
};

// Turns lines into shaped lines by the request's rules; one per thread, as it keeps scratch.
class LineShaper {
 public:
  explicit LineShaper(const RunRequest& request);
  // The views are valid until the next call, or as long as `line` when `Stable()`.
  ShapedLine Shape(std::string_view line);
  bool Stable() const { return !lowers_ && !folds_; }

 private:
  bool trims_;
  bool lowers_;
  bool folds_;
  std::string shown_;
  std::string key_;
};

// A line of a share's result: where it (first) occurs, how often, and what is written; in sorted
// order also its leading bytes written, as numbers that compare as they do.
struct TallyResult {
  std::uint64_t first;
  std::uint64_t count;
  std::string_view shown;
  std::uint64_t rank = 0;
  std::uint64_t next = 0;
};

// Fills in a result's rank and next from its shown bytes, as sorted results carry them.
inline void RankByShown(TallyResult& result) {
  result.rank = PrefixOf(result.shown);
  result.next = PrefixOf(result.shown, 8) >> 32;
}

// Ascending by the bytes written.
inline bool ShownBefore(const TallyResult& a, const TallyResult& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.next != b.next) return a.next < b.next;
  return a.shown < b.shown;
}

// A line handed to a tally. `index` numbers the lines the caller walks, from 0 up, including
// those it hands to other tallies or drops; `first` is what results report as where the line
// occurs; `hash` is KeyTally::Hash(line.key).
struct TallyLine {
  std::uint64_t index;
  std::uint64_t first;
  ShapedLine line;
  std::uint64_t hash;
};

class KeyTally {
 public:
  // `listsResults`: results are read through Result(i); otherwise only through WrittenLines, in
  // the caller's walk, and in sorted or bucket order through Result(i) without their first.
  // `expectedKeys`: about how many distinct keys it will hold, fewer rather than more, so that its
  // table starts at about its last size.
  KeyTally(const RunRequest& request, bool listsResults, std::uint64_t expectedKeys = 0);
  ~KeyTally();
  KeyTally(const KeyTally&) = delete;
  KeyTally& operator=(const KeyTally&) = delete;

  // The whole-key hash every tally and its callers share.
  static std::uint64_t Hash(std::string_view key);
  // Which of `shares` holds a key of this hash.
  static int ShareOf(std::uint64_t hash, int shares) {
    return static_cast<int>(((hash & 0xFFFFFFFF) * static_cast<std::uint64_t>(shares)) >> 32);
  }

  // sift-file: a key of the files FILE1 is sifted by.
  void AddSiftKey(std::string_view key, std::uint64_t hash);
  // A non-empty line of the kept stream, lines in ascending index. `stable`: the views outlive
  // the tally, so they need no copy, and the line may wait in a queue while the memory it will
  // be compared with is fetched.
  void AddLine(const TallyLine& line, bool stable);
  // Ends the adding and orders the result as the request asks: bucket order, first or bytes.
  void Finish();
  std::size_t ResultCount() const;
  // Its count is only there when the request counts or results are listed.
  TallyResult Result(std::size_t i) const;
  // Asks for the memory of the results some way after i.
  void PrefetchResult(std::size_t i) const;
  std::uint64_t Distinct() const;

  // After Finish: which lines are written, asked for in ascending index.
  class WrittenLines {
   public:
    explicit WrittenLines(const KeyTally& tally) : tally_(tally) {}
    // Whether the line at `index` was handed to this tally as the first of its key, or kept.
    bool Holds(std::uint64_t index) const {
      const std::uint64_t word = index >> 6;
      return word < tally_.firsts_.size() && (tally_.firsts_[word] >> (index & 63) & 1) != 0;
    }
    // For each line it Holds, in ascending index: whether it is written, and how often its key
    // occurs when the request counts or keeps lines by their count (else 0).
    bool Written(std::uint64_t& count);
    // Passes over the lines from `from` to `to` (not included) without asking for them.
    void Skip(std::uint64_t from, std::uint64_t to);

   private:
    const KeyTally& tally_;
    std::uint64_t held_ = 0;
  };

 private:
  class KeyMap;
  struct Carries;
  struct ShownBytes;
  struct Queued {
    TallyLine line;
    std::uint32_t candidate;
  };
  bool Sifted(std::string_view key, std::uint64_t hash) const;
  void Count(const TallyLine& line, bool stable);
  void Drain();
  bool Wanted(std::uint64_t count) const;
  void MarkFirst(std::uint64_t index);
  std::uint64_t CountOf(std::uint32_t entry) const;
  std::string_view ShownOf(std::uint32_t entry) const;

  const RunRequest& request_;
  const bool listsResults_;
  std::unique_ptr<KeyMap> siftKeys_;
  std::unique_ptr<KeyMap> counts_;
  std::unique_ptr<Carries> carries_;
  // With --ignore-case, each entry's bytes written, as its key is folded.
  std::vector<const char*> shownOf_;
  // Lines waiting while their slots, entries and key bytes are fetched, as a ring.
  std::unique_ptr<Queued[]> queue_;
  std::size_t queued_ = 0;
  std::size_t queueHead_ = 0;
  // A bit per index: the lines that were the first of their key, or that are kept.
  std::vector<std::uint64_t> firsts_;
  // With listsResults_: each entry's first, or each kept line when nothing is de-duplicated.
  std::vector<std::uint64_t> firstOf_;
  std::vector<TallyResult> lines_;
  // The result in sorted or bucket order, or the wanted entries in input order. Once sorted,
  // each result's numbers hold the address and size of its bytes written, and with
  // countsInOrder_ its count in place of its entry.
  os::PageArray<PrefixItem> order_;
  bool countsInOrder_ = false;
  std::vector<std::unique_ptr<char[]>> copies_;
  std::size_t copyRoom_ = 0;
  char* copyNext_ = nullptr;
  std::string_view Keep(std::string_view bytes);
};

}  // namespace lineengine
