// A run's stop request, raised by an interrupt from another thread and seen by every worker at
// its next check, so that the run unwinds and its files are cleaned up on the way out.
#pragma once

#include <atomic>
#include <exception>

namespace lineengine {

// Thrown by a run that was asked to stop; carries the signal that asked.
class RunStopped : public std::exception {
 public:
  explicit RunStopped(int signal) : signal_(signal) {}
  int Signal() const { return signal_; }
  const char* what() const noexcept override { return "Interrupted"; }

 private:
  int signal_;
};

class StopFlag {
 public:
  void Raise(int signal) { signal_.store(signal, std::memory_order_relaxed); }
  bool Raised() const { return Signal() != 0; }
  int Signal() const { return signal_.load(std::memory_order_relaxed); }
  void ThrowIfRaised() const {
    if (const int signal = Signal(); signal != 0) throw RunStopped(signal);
  }

 private:
  std::atomic<int> signal_{0};
};

}  // namespace lineengine
