// Runs whose result or removed lines follow the input's order, on several ranks: the rank that
// owns a key decides which of its lines are kept and how often the key occurs, and sends the
// answers back to the ranks that read the lines, which write their own lines in their range's
// order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunRequest.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/cluster/LineShuffle.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

// Whether `input` is one of the lines that are kept or left out rather than sifted by.
bool InKeptStream(const lineengine::RunRequest& request, std::size_t input);

// The owner's answers for the lines it received of the kept stream, a string for each sender in
// the order it sent them: a byte, 1 when the line is kept, then with -c its key's count. Adds the
// lines read and the distinct keys to `counts`. Throws FileError.
std::vector<std::string> AnswersFor(const lineengine::RunRequest& request, const Shares& shares,
                                    lineengine::RunCounts& counts);

// Sends each sender its answers and returns those about this rank's lines, an owner's a string.
// Taken by every rank together; throws JobFailed.
std::vector<std::string> ReturnAnswers(const Ranks& ranks, const lineengine::RunRequest& request,
                                       std::vector<std::string> answers,
                                       const lineengine::RunSettings& settings);

// This rank's own lines of the kept stream with the answers about them, an input at a time.
class AnsweredLines {
 public:
  // `answers`: as ReturnAnswers gives them.
  AnsweredLines(const lineengine::RunRequest& request, std::vector<std::string> answers)
      : request_(request), answers_(std::move(answers)), at_(answers_.size(), 0) {}

  // Goes through the own lines of the next input of the kept stream: writes the kept ones to
  // `kept` and the others as read to `removed`, either of which may be null. Adds the lines
  // written and removed to `counts`. Throws FileError.
  void Write(const InputShare& input, lineengine::LineOutput* kept, lineengine::LineOutput* removed,
             lineengine::RunCounts& counts);

 private:
  const lineengine::RunRequest& request_;
  std::vector<std::string> answers_;
  std::vector<std::size_t> at_;  // the next answer from each owner
};

}  // namespace linecluster
