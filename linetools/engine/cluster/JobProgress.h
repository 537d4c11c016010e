// The job's progress as the first rank shows it: every other rank sends its own figures to the
// first now and then without waiting for them to arrive, and the first rank sums the latest
// figures of the ranks in its phase into the progress its bar reads. Only the thread that
// started MPI calls it; steps that take long run on a thread of their own meanwhile.
#pragma once

#include <mpi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "linetools/engine/RunProgress.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

class JobProgress {
 public:
  // Taken by every rank together. `shown`: what the first rank's bar reads, null when it shows
  // none; the other ranks' is not looked at.
  JobProgress(const Ranks& ranks, lineengine::RunProgress* shown);
  ~JobProgress();
  JobProgress(const JobProgress&) = delete;
  JobProgress& operator=(const JobProgress&) = delete;

  // What this rank's own steps advance.
  lineengine::RunProgress& Own() { return own_; }
  // Passes the figures on when it is time; for the rounds of steps taken together.
  void Tick();
  // Runs `step` on a thread of its own while this one passes the figures on; rethrows what it
  // threw.
  void While(const std::function<void()>& step);
  // Taken by every rank together once its steps are done: the first rank takes in the figures
  // still on their way.
  void Finish();

 private:
  // A rank's figures as sent, its phase by name.
  struct Figures {
    char phase[32];
    std::uint64_t done;
    std::uint64_t total;
    std::uint64_t lines;
    std::uint64_t last;  // 1 in a rank's last message
  };
  Figures OwnFigures() const;
  void Send(std::uint64_t last);
  // The first rank's part: takes in what arrived and shows the sum.
  void Gather();

  const Ranks& ranks_;
  lineengine::RunProgress* shown_;
  lineengine::RunProgress own_;
  bool active_ = false;
  std::chrono::steady_clock::time_point lastSent_;
  Figures sending_{};
  MPI_Request request_ = MPI_REQUEST_NULL;
  std::vector<Figures> latest_;  // on the first rank, each rank's
  const char* shownPhase_ = nullptr;
};

}  // namespace linecluster
