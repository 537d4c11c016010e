#include "linetools/cli/SignalWatch.h"

#include <cstdlib>

#include <pthread.h>
#include <unistd.h>

namespace linecli {

namespace {

// Sent to our own watcher to let it go when the run ends normally.
constexpr int kRelease = SIGUSR1;

}  // namespace

SignalWatch::SignalWatch(lineengine::StopFlag& stop) {
  sigemptyset(&watched_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, kRelease})
    sigaddset(&watched_, signal);
  pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
  thread_ = std::thread([this, &stop] {
    for (;;) {
      int signal = 0;
      if (sigwait(&watched_, &signal) != 0) continue;
      if (signal == kRelease) return;
      stop.Raise(signal);
    }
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
