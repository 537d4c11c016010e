// Polls for modal windows from inside their own event loops.
#include "tests/support/ModalDriver.h"

#include <QApplication>

namespace testsupport {

ModalDriver::ModalDriver() {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start();
}

void ModalDriver::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || modal == lastHandled_ || actions_.empty() || !modal->isVisible()) return;
  lastHandled_ = modal;
  Action action = std::move(actions_.front());
  actions_.pop_front();
  action(modal);
}

}  // namespace testsupport
