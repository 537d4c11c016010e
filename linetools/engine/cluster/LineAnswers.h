// Runs whose result or removed lines follow the input's order, on several ranks: the rank that
// owns a key decides which of its lines are kept and how often the key occurs (OwnerAnswers.h),
// and sends the answers back to the ranks that read the lines, which write their own lines in
// their range's order. Answers go and come back through local files, in rounds.
#pragma once

#include <memory>
#include <vector>

#include "linetools/engine/BucketParts.h"
#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunRequest.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/StretchReader.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/cluster/JobProgress.h"
#include "linetools/engine/cluster/LineShuffle.h"
#include "linetools/engine/cluster/OwnerAnswers.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

// Sends each sender its answers, file r of `answers` to rank r, and returns the answers about
// this rank's lines, file r those of owner r, each read from its start. Taken by every rank
// together; throws JobFailed.
std::unique_ptr<lineengine::PartFiles> ReturnAnswers(const Ranks& ranks,
                                                     const lineengine::RunRequest& request,
                                                     lineengine::PartFiles& answers,
                                                     const lineengine::RunSettings& settings,
                                                     const lineengine::TemporaryFolder& folder,
                                                     JobProgress& progress);

// This rank's own lines of the kept stream with the answers about them, an input at a time.
class AnsweredLines {
 public:
  // `answers`: as ReturnAnswers gives them.
  AnsweredLines(const lineengine::RunRequest& request, const Shares& shares, int rank,
                std::unique_ptr<lineengine::PartFiles> answers,
                const lineengine::RunSettings& settings);

  // Goes through the own lines of the next input of the kept stream: writes the kept ones to
  // `kept` and the others as read to `removed`, either of which may be null. Adds the lines
  // written and removed to `counts`. Throws FileError.
  void Write(const InputShare& input, lineengine::LineOutput* kept, lineengine::LineOutput* removed,
             lineengine::RunCounts& counts);

 private:
  const lineengine::RunRequest& request_;
  const KeyOwners* owners_;
  int rank_;
  const lineengine::RunSettings& settings_;
  std::unique_ptr<lineengine::PartFiles> answers_;
  std::vector<lineengine::StretchReader> from_;  // each owner's answers, read in order
};

}  // namespace linecluster
