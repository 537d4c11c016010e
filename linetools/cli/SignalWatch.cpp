// The watcher thread: waits for the signals that end a program and turns each into a stop
// request and, when the run does not end by itself in a moment, into the end of the process.
#include "linetools/cli/SignalWatch.h"

#include <chrono>
#include <cstdlib>

#include <pthread.h>
#include <unistd.h>

#include "os/CommitGate.h"

namespace linecli {

namespace {

// Sent to our own watcher to let it go when the run ends normally.
constexpr int kRelease = SIGUSR1;
// Long enough for a run that checks its stop request to unwind and clean up by itself; one that
// is blocked or busy is ended by the signal after it.
constexpr auto kGrace = std::chrono::milliseconds(50);

}  // namespace

SignalWatch::SignalWatch(lineengine::StopFlag& stop) {
  sigemptyset(&watched_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, kRelease})
    sigaddset(&watched_, signal);
  pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
  thread_ = std::thread([this, &stop] {
    int signal = 0;
    while (sigwait(&watched_, &signal) != 0) {
    }
    if (signal == kRelease) return;
    stop.Raise(signal);
    // An output being put in place is finished; none is started after the signal.
    os::CloseCommitGate();
    std::this_thread::sleep_for(kGrace);
    // The named temporary files the run has not removed by now.
    os::RemoveTrackedTemporaries();
    EndBy(signal);
  });
}

SignalWatch::~SignalWatch() {
  pthread_kill(thread_.native_handle(), kRelease);
  thread_.join();
}

void SignalWatch::EndBy(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::_Exit(128 + signal);
}

}  // namespace linecli
