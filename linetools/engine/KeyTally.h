// The lines of one bucket range of a run with choices: which are kept, how often each distinct
// line occurs and where it first does, and the range's result in the order asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linetools/core/KeywordSet.h"
#include "linetools/engine/RunRequest.h"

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

// A line of a range's result: where it (first) occurs, how often, and what is written; in
// sorted order also the first sixteen bytes written, as numbers that compare as they do.
struct TallyResult {
  std::uint64_t first;
  std::uint64_t count;
  std::string_view shown;
  std::string_view key;
  std::uint64_t rank = 0;
  std::uint64_t next = 0;
};

// Ascending by the bytes written.
inline bool ShownBefore(const TallyResult& a, const TallyResult& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.next != b.next) return a.next < b.next;
  return a.shown < b.shown;
}

class KeyTally {
 public:
  explicit KeyTally(const RunRequest& request);
  ~KeyTally();
  KeyTally(const KeyTally&) = delete;
  KeyTally& operator=(const KeyTally&) = delete;

  // sift-file: a key of the files FILE1 is sifted by.
  void AddSiftKey(std::string_view key);
  // A non-empty line of the kept stream, lines in ascending index. `stable`: the views outlive
  // the tally, so they need no copy.
  void AddLine(std::uint64_t index, const ShapedLine& line, bool stable);
  struct StableLine {
    std::uint64_t index;
    ShapedLine line;
  };
  static constexpr std::size_t kGroup = 16;
  // Up to kGroup lines whose views outlive the tally, as AddLine takes them but faster.
  void AddStableLines(const StableLine* lines, std::size_t count);
  // Orders the result as the request asks for a range: bucket order, first index or bytes.
  void Finish();
  std::size_t ResultCount() const;
  TallyResult Result(std::size_t i) const;
  // Asks for the memory Result(i) will read.
  void PrefetchResult(std::size_t i) const;
  std::uint64_t Distinct() const;
  // After Finish: whether the line at `index` was written.
  bool Written(std::uint64_t index, std::string_view key) const;

 private:
  class KeyMap;
  bool Sifted(std::string_view key) const;
  void Count(std::uint64_t index, const ShapedLine& line, std::uint64_t hash, bool stable);

  const RunRequest& request_;
  std::unique_ptr<KeyMap> siftKeys_;
  std::unique_ptr<KeyMap> counts_;
  std::vector<std::uint32_t> order_;  // the result's entries, de-duplicating
  // In sorted order, each result's leading bytes as numbers, beside order_.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranks_;
  std::vector<TallyResult> lines_;  // the result, keeping repeats
  std::vector<std::unique_ptr<char[]>> copies_;
  std::size_t copyRoom_ = 0;
  char* copyNext_ = nullptr;
  std::string_view Keep(std::string_view bytes);
};

}  // namespace lineengine
