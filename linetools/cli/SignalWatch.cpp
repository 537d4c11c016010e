// The watcher thread: waits for the signals that end a program and turns each into a stop
// request and, when the run does not end by itself in a moment, into the end of the process.
#include "linetools/cli/SignalWatch.h"

#include <chrono>
#include <cstdlib>

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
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
  sigemptyset(&ending_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending_, signal);
  os::CancelCommitsOn(ending_);
  watched_ = ending_;
  sigaddset(&watched_, kRelease);
  pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
  signals_ = signalfd(-1, &watched_, SFD_CLOEXEC);
  thread_ = std::thread([this, &stop] {
    int signal = 0;
    if (signals_ >= 0) {
      // Waits for a signal without taking it: while it is pending no commit starts, and the gate
      // is closed before it is taken.
      pollfd ready{signals_, POLLIN, 0};
      while (poll(&ready, 1, -1) < 0) {
      }
      if (!os::CancellingSignalArrived()) return;  // the release
      os::CloseCommitGate();
      while (sigwait(&ending_, &signal) != 0) {
      }
    } else {
      // Without a signalfd a commit may still slip in between taking the signal and the gate.
      while (sigwait(&watched_, &signal) != 0) {
      }
      if (signal == kRelease) return;
      os::CloseCommitGate();
    }
    stop.Raise(signal);
    std::this_thread::sleep_for(kGrace);
    // The named temporary files the run has not removed by now.
    os::RemoveTrackedTemporaries();
    EndBy(signal);
  });
}

SignalWatch::~SignalWatch() {
  pthread_kill(thread_.native_handle(), kRelease);
  thread_.join();
  if (signals_ >= 0) close(signals_);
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
