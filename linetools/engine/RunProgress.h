// How far a run has come, written by its workers and read by a progress display on another
// thread: the current phase, its units done of a known total, and the lines handled so far.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace lineengine {

class RunProgress {
 public:
  struct Reading {
    const char* phase;
    std::uint64_t done;
    std::uint64_t total;  // 0 when unknown
    std::uint64_t lines;
    double seconds;  // since the phase began
  };

  // Units are whatever the phase counts in (bytes or lines), as long as `Advance` uses the same.
  void BeginPhase(const char* phase, std::uint64_t total) {
    done_.store(0, std::memory_order_relaxed);
    lines_.store(0, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    began_.store(Now(), std::memory_order_relaxed);
    phase_.store(phase, std::memory_order_release);
  }
  void Advance(std::uint64_t units, std::uint64_t lines) {
    done_.fetch_add(units, std::memory_order_relaxed);
    lines_.fetch_add(lines, std::memory_order_relaxed);
  }
  // Puts the phase begun at these figures, as a sum of other runs' progress is shown.
  void Set(std::uint64_t done, std::uint64_t total, std::uint64_t lines) {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    lines_.store(lines, std::memory_order_relaxed);
  }
  Reading Read() const {
    const char* phase = phase_.load(std::memory_order_acquire);
    return {phase, done_.load(std::memory_order_relaxed), total_.load(std::memory_order_relaxed),
            lines_.load(std::memory_order_relaxed),
            static_cast<double>(Now() - began_.load(std::memory_order_relaxed)) * 1e-9};
  }

 private:
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  std::atomic<const char*> phase_{nullptr};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint64_t> lines_{0};
  std::atomic<std::int64_t> began_{0};
};

}  // namespace lineengine
