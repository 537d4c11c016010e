// The commit gate and the named temporary files, one set for the whole process.
#include "os/CommitGate.h"

#include <set>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace os {

namespace {

std::mutex& Gate() {
  static std::mutex gate;
  return gate;
}

struct CancellingSignals {
  bool set = false;
  sigset_t signals;
};

CancellingSignals& Cancelling() {
  static CancellingSignals cancelling;
  return cancelling;
}

struct Temporaries {
  std::mutex mutex;
  std::set<std::string> paths;
};

Temporaries& Tracked() {
  static Temporaries tracked;
  return tracked;
}

}  // namespace

std::unique_lock<std::mutex> EnterCommitGate() {
  std::unique_lock<std::mutex> gate(Gate());
  if (CancellingSignalArrived()) {
    // The program's watcher closes the gate and ends the process by the signal.
    gate.unlock();
    for (;;) pause();
  }
  return gate;
}

void CloseCommitGate() {
  Gate().lock();  // never unlocked: the process ends with it held
}

bool CancellingSignalArrived() {
  if (!Cancelling().set) return false;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&pending, signal) == 1 && sigismember(&Cancelling().signals, signal) == 1)
      return true;
  return false;
}

void CancelCommitsOn(const sigset_t& signals) {
  Cancelling().signals = signals;
  Cancelling().set = true;
}

int MakeTrackedTemporary(std::string& pattern) {
  // Made under the lock, so that RemoveTrackedTemporaries cannot miss a file that exists.
  const std::lock_guard<std::mutex> lock(Tracked().mutex);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) Tracked().paths.insert(pattern);
  return fd;
}

void ForgetTemporary(const std::string& path) {
  const std::lock_guard<std::mutex> lock(Tracked().mutex);
  Tracked().paths.erase(path);
}

void RemoveTrackedTemporaries() {
  Tracked().mutex.lock();  // never unlocked: the process ends with it held
  for (const std::string& path : Tracked().paths) unlink(path.c_str());
}

}  // namespace os
