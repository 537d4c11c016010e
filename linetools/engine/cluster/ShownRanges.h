// A sorted result that the ranks hold in pieces, each sorted on its own, made into ranges of one
// sorted whole. Where the owner of a line's key is chosen by a key that sorts apart from the
// bytes written, as -i with --order sorted writes each key's first spelling, the owners' results
// go round again, to the rank that owns their range of the bytes written, which merges them.
#pragma once

#include <vector>

#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunRequest.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/cluster/LineShuffle.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

class ShownRanges {
 public:
  // Taken by every rank together; throws JobFailed. `piece` holds this rank's result: lines
  // ascending by their bytes written (after the count and tab with -c), each followed by the
  // request's line end. The bytes sent and received are added to `figures`.
  ShownRanges(const Ranks& ranks, int piece, const lineengine::RunRequest& request,
              const lineengine::RunSettings& settings, const lineengine::TemporaryFolder& folder,
              ShuffleFigures& figures);
  ~ShownRanges();
  ShownRanges(const ShownRanges&) = delete;
  ShownRanges& operator=(const ShownRanges&) = delete;

  // This rank's range of the whole, in order. Throws FileError.
  void Write(lineengine::LineOutput& output) const;

 private:
  void Share(const Ranks& ranks, int piece, const lineengine::RunSettings& settings,
             const lineengine::TemporaryFolder& folder, ShuffleFigures& figures);

  const lineengine::RunRequest& request_;
  std::string name_;       // of the received lines, for messages
  std::vector<int> runs_;  // what each rank sent, each sorted
};

}  // namespace linecluster
