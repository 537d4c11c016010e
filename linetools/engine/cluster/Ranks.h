// The ranks of a job started by mpirun: the MPI session, and the steps every rank takes together,
// which fail on every rank as soon as one rank fails, so that no rank waits for ever on another.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace linecluster {

// True when mpirun started this process as one of several ranks; looks at the environment only,
// so that a plain run never starts MPI.
bool SeveralRanks();

// False when mpirun started this process as a rank other than the first; looks at the
// environment only.
bool FirstOrOnlyRank();

// What an MPI error code says, without the library's call stack.
std::string MpiCause(int code);

// Thrown on every rank once a step failed on one of them; the failing rank has said why.
class JobFailed : public std::runtime_error {
 public:
  JobFailed() : std::runtime_error("a rank failed") {}
};

class Ranks {
 public:
  Ranks();
  ~Ranks();
  Ranks(const Ranks&) = delete;
  Ranks& operator=(const Ranks&) = delete;

  int Rank() const { return rank_; }
  int Count() const { return count_; }
  bool First() const { return rank_ == 0; }

  // Runs `step` on this rank, then learns whether it succeeded on every rank. A rank whose step
  // threw writes "linetool: rank R: <cause>" to standard error; then every rank throws JobFailed.
  void Together(const std::function<void()>& step) const;
  // The value summed over every rank, on every rank.
  std::uint64_t Sum(std::uint64_t value) const;
  // Whether `value` is true on any rank.
  bool Any(bool value) const;

 private:
  int rank_ = 0;
  int count_ = 1;
};

}  // namespace linecluster
