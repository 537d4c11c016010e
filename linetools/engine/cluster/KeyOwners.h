// Which rank a line goes to: the rank that owns its key's range of the result's order, so that
// the ranks' results, taken in rank order, are the result of the whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "linetools/engine/KeyTally.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

class KeyOwners {
 public:
  // Bucket order: equal ranges of the big table's buckets.
  static KeyOwners ByBucket(int ranks);
  // Sorted order: the ranges of bytes between the splitters, ascending.
  static KeyOwners BySplitters(std::vector<std::string> splitters);

  int OwnerOf(std::string_view key) const;
  // The rank a line read by `reader` goes to: empty lines are only counted, so they stay.
  int OwnerOfLine(const lineengine::ShapedLine& line, int reader) const {
    return line.shown.empty() ? reader : OwnerOf(line.key);
  }

 private:
  int ranks_ = 1;
  bool sorted_ = false;
  std::vector<std::string> splitters_;
};

// Taken by every rank together: ranks - 1 splitters that cut the samples of every rank, sorted,
// into equal shares.
std::vector<std::string> SplittersOf(const Ranks& ranks, const std::vector<std::string>& samples);

}  // namespace linecluster
