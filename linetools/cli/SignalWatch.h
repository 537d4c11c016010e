// Turns the signals that end a program (interrupt, terminate, hang-up, quit) into a stop request
// for the run, so that it unwinds and removes its temporary files, and ends the process by the
// signal itself when the run does not end promptly, blocked or busy as it may be. Must be made
// before any other thread starts, since every thread inherits the blocked signals.
#pragma once

#include <csignal>
#include <thread>

#include "linetools/engine/StopFlag.h"

namespace linecli {

class SignalWatch {
 public:
  explicit SignalWatch(lineengine::StopFlag& stop);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Ends the process by the signal, as if it had not been caught, so the parent sees why.
  [[noreturn]] static void EndBy(int signal);

 private:
  sigset_t ending_;
  sigset_t watched_;  // and the release
  int signals_ = -1;  // a signalfd of the watched signals, polled to see one without taking it
  std::thread thread_;
};

}  // namespace linecli
