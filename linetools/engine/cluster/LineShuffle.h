// The lines of the inputs sent to the ranks that own their keys, in rounds that hold a bounded
// number of bytes on each rank. What a rank receives is kept in one local file an input, in the
// input's order: each sender's lines are a stretch of the input in its order, and the senders'
// ranges follow each other in rank order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linetools/engine/RunRequest.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/cluster/JobProgress.h"
#include "linetools/engine/cluster/KeyOwners.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

// What a rank holds of one input once the lines went round. Files are nameless, each line ended
// by LF (by NUL with NUL-separated lines), so that the engine reads the same lines back.
struct InputShare {
  int fd = -1;                           // the lines received, senders in rank order
  std::vector<std::uint64_t> linesFrom;  // how many each rank sent
  // When asked for: this rank's own lines, in its range's order.
  int ownFd = -1;
};

// Calls visit(line) for each line of a share's file, from its start; throws FileError.
void ForEachLineOf(int fd, const std::string& name, const lineengine::RunRequest& request,
                   const lineengine::RunSettings& settings,
                   const std::function<void(std::string_view line)>& visit);

// A rank's share of the inputs, an InputShare an input.
class Shares {
 public:
  Shares() = default;
  ~Shares();
  Shares(Shares&& other) noexcept
      : inputs_(std::move(other.inputs_)), owners_(std::move(other.owners_)) {}
  Shares(const Shares&) = delete;
  Shares& operator=(const Shares&) = delete;

  void Add(InputShare input) { inputs_.push_back(std::move(input)); }
  const std::vector<InputShare>& Inputs() const { return inputs_; }
  // Where the lines went; none when they stayed with their reader.
  void SetOwners(std::optional<KeyOwners> owners) { owners_ = std::move(owners); }
  const KeyOwners* Owners() const { return owners_ ? &*owners_ : nullptr; }
  // Paths that open the received lines again, for the engine's inputs.
  std::vector<std::string> Paths() const;

 private:
  std::vector<InputShare> inputs_;
  std::optional<KeyOwners> owners_;
};

struct ShuffleFigures {
  std::uint64_t textBytes = 0;  // of the inputs, as this rank read them
  std::uint64_t bytesSent = 0;  // to other ranks
  std::uint64_t bytesReceived = 0;
  int rounds = 0;
};

// Where lines go: nowhere, to the owner of their bucket range, or to the owner of their range of
// bytes in sorted order.
enum class Routing { Stay, ByBucket, Sorted };

// Taken by every rank together; `keepsOwn` tells which inputs keep this rank's own lines. The
// bytes read advance `settings`' progress, passed on by `progress` each round. Throws JobFailed.
Shares ShuffleInputs(const Ranks& ranks, const std::vector<std::string>& inputs,
                     const std::vector<bool>& keepsOwn, const lineengine::RunRequest& request,
                     Routing routing, const lineengine::RunSettings& settings,
                     const lineengine::TemporaryFolder& folder, ShuffleFigures& figures,
                     JobProgress& progress);

// One round of an all-to-all exchange, taken by every rank together: `out` holds what goes to each
// rank; returns what came from each rank, one after another, with their sizes in
// `receivedCounts`, and adds the bytes that crossed between ranks to `figures`.
std::string ExchangeRound(const Ranks& ranks, const std::vector<std::string>& out,
                          std::vector<std::size_t>& receivedCounts, ShuffleFigures& figures);

// The bytes a rank sends in one round, to all ranks together, and the most it receives: each
// sender fills at most this much over the ranks' count for each rank. A round holds them and a
// copy of what is sent: three times this, 3/64 of the memory limit.
std::uint64_t RoundBytes(const lineengine::RunSettings& settings);

}  // namespace linecluster
