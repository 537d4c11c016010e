// Threads that work on parts of one run and hand their results over in part order. When one
// worker fails, the others give up at their next check, and the first failure is rethrown.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lineengine {

class WorkerGroup {
 public:
  // Runs work(0) ... work(workers - 1), each on its own thread but the last, which runs on the
  // caller's; returns when all are done.
  void Run(int workers, const std::function<void(int worker)>& work) {
    std::vector<std::thread> threads;
    for (int w = 0; w + 1 < workers; ++w) threads.emplace_back([&, w] { Guarded(work, w); });
    Guarded(work, workers - 1);
    for (std::thread& thread : threads) thread.join();
    if (failure_) std::rethrow_exception(failure_);
  }

  // Blocks until every turn before `turn` is done; throws once another worker has failed.
  void WaitForTurn(int turn) {
    std::unique_lock lock(mutex_);
    turnDone_.wait(lock, [&] { return nextTurn_ == turn || failed_.load(); });
    if (failed_) throw GivenUp();
  }
  void FinishTurn() {
    {
      std::lock_guard lock(mutex_);
      ++nextTurn_;
    }
    turnDone_.notify_all();
  }
  // Blocks until ready() holds, asked under the group's lock whenever a worker signals; throws
  // once another worker has failed.
  template <typename Ready>
  void WaitUntil(Ready&& ready) {
    std::unique_lock lock(mutex_);
    turnDone_.wait(lock, [&] { return ready() || failed_.load(); });
    if (failed_) throw GivenUp();
  }
  // Makes a change that workers wait for, under the group's lock, and wakes them.
  template <typename Change>
  void Signal(Change&& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    turnDone_.notify_all();
  }
  // For workers to look at now and then: true once another worker has failed.
  void ThrowIfGivenUp() const {
    if (failed_.load(std::memory_order_relaxed)) throw GivenUp();
  }

 private:
  struct GivenUp {};

  void Guarded(const std::function<void(int)>& work, int worker) {
    try {
      work(worker);
    } catch (const GivenUp&) {
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        failed_ = true;
      }
      turnDone_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable turnDone_;
  int nextTurn_ = 0;
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;
};

}  // namespace lineengine
