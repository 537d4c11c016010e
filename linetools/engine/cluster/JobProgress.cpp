/*
 * Sums the progress of all MPI ranks on the first one, using small messages under one tag. The
 * constructor settles on every rank whether anything is shown; if not, Tick and Finish do nothing
 * and While just runs its step. Otherwise Tick sends on the other ranks and gathers on the first,
 * While keeps ticking during a long step, and Finish ends the exchange with one marked message
 * from each sender.
 */
#include "linetools/engine/cluster/JobProgress.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace linecluster {

namespace {

constexpr int kTag = 7101;
// As often as the bar is redrawn.
constexpr auto kInterval = std::chrono::milliseconds(200);

}  // namespace

JobProgress::JobProgress(const Ranks& ranks, lineengine::RunProgress* shown)
    : ranks_(ranks), shown_(ranks.First() ? shown : nullptr) {
  // Only the first rank knows whether there is a bar, so it tells the others; the broadcast is
  // collective and blocks a rank if another leaves it out.
  int showing = shown_ ? 1 : 0;
  MPI_Bcast(&showing, 1, MPI_INT, 0, MPI_COMM_WORLD);
  active_ = showing != 0;
  if (ranks.First()) latest_.assign(static_cast<std::size_t>(ranks.Count()), Figures{});
}

JobProgress::~JobProgress() {
  // A failed job leaves its last figures behind; they need no answer.
  if (request_ != MPI_REQUEST_NULL) MPI_Request_free(&request_);
}

JobProgress::Figures JobProgress::OwnFigures() const {
  const lineengine::RunProgress::Reading reading = own_.Read();
  Figures figures{};
  // Copies at most 31 characters into the zeroed array, so the name stays terminated for the
  // strcmp in Gather.
  if (reading.phase) std::strncpy(figures.phase, reading.phase, sizeof figures.phase - 1);
  figures.done = reading.done;
  figures.total = reading.total;
  figures.lines = reading.lines;
  return figures;
}

void JobProgress::Send(std::uint64_t last) {
  // MPI may read sending_ until the request completes, so it is a member, and callers must see the
  // previous request done before they come here.
  sending_ = OwnFigures();
  sending_.last = last;
  MPI_Isend(&sending_, sizeof sending_, MPI_BYTE, 0, kTag, MPI_COMM_WORLD, &request_);
  lastSent_ = std::chrono::steady_clock::now();
}

void JobProgress::Tick() {
  if (!active_) return;
  if (ranks_.First()) return Gather();
  if (std::chrono::steady_clock::now() - lastSent_ < kInterval) return;
  if (request_ != MPI_REQUEST_NULL) {
    int sent = 0;
    MPI_Test(&request_, &sent, MPI_STATUS_IGNORE);
    // The earlier message is still in flight, so this tick is skipped rather than waited for; a
    // completed test resets request_ to null.
    if (!sent) return;
  }
  Send(0);
}

void JobProgress::Gather() {
  while (true) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, kTag, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) break;
    // A later message overwrites the earlier one from the same rank, because figures are running
    // values and not increments.
    MPI_Recv(&latest_[static_cast<std::size_t>(status.MPI_SOURCE)], sizeof(Figures), MPI_BYTE,
             status.MPI_SOURCE, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
  const lineengine::RunProgress::Reading own = own_.Read();
  if (!own.phase) return;
  latest_[0] = OwnFigures();
  if (own.phase != shownPhase_) {
    shownPhase_ = own.phase;
    shown_->BeginPhase(own.phase, 0);
  }
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t lines = 0;
  for (const Figures& figures : latest_) {
    // Ranks in another phase are left out. Two ranks at 30 of 100 and 50 of 100 in the same phase
    // show as 80 of 200.
    if (std::strcmp(figures.phase, latest_[0].phase) != 0) continue;
    done += figures.done;
    total += figures.total;
    lines += figures.lines;
  }
  shown_->Set(done, total, lines);
}

void JobProgress::While(const std::function<void()>& step) {
  if (!active_) return step();
  std::mutex mutex;
  std::condition_variable ended;
  bool over = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex);
      over = true;
    }
    ended.notify_one();
  });
  {
    std::unique_lock lock(mutex);
    // The lock is dropped during Tick so that the worker can set over without waiting for MPI
    // calls.
    while (!ended.wait_for(lock, kInterval, [&] { return over; })) {
      lock.unlock();
      Tick();
      lock.lock();
    }
  }
  // The join also makes failure readable here without the lock.
  worker.join();
  Tick();
  if (failure) std::rethrow_exception(failure);
}

void JobProgress::Finish() {
  if (!active_) return;
  if (!ranks_.First()) {
    // The last regular message must be complete before Send reuses its buffer.
    if (request_ != MPI_REQUEST_NULL) MPI_Wait(&request_, MPI_STATUS_IGNORE);
    Send(1);
    MPI_Wait(&request_, MPI_STATUS_IGNORE);
    return;
  }
  // Messages from one rank arrive in the order sent: its last one ends them.
  for (int left = ranks_.Count() - 1; left > 0;) {
    Figures figures;
    MPI_Status status;
    MPI_Recv(&figures, sizeof figures, MPI_BYTE, MPI_ANY_SOURCE, kTag, MPI_COMM_WORLD, &status);
    latest_[static_cast<std::size_t>(status.MPI_SOURCE)] = figures;
    if (figures.last) --left;
  }
  Gather();
}

}  // namespace linecluster
