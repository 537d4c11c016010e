// Plays the user in front of Qt's real modal windows: each action runs once on the next modal
// window that comes up, in the order given.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace testsupport {

class ModalDriver : public QObject {
 public:
  using Action = std::function<void(QWidget* modal)>;

  ModalDriver();
  void Then(Action action) { actions_.push_back(std::move(action)); }
  bool Done() const { return actions_.empty(); }

 private:
  void Poll();

  QTimer timer_;
  std::deque<Action> actions_;
  QPointer<QWidget> lastHandled_;
};

}  // namespace testsupport
