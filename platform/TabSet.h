// A tab set whose change handler runs before the selection moves; the selection moves only when
// the handler returns normally and allows it, so a failed switch keeps the tab that was chosen.
#pragma once

#include <QTabBar>

#include <functional>

namespace platform {

class TabSet : public QTabBar {
 public:
  // The sender, the tab about to be selected, and a flag the handler may clear to refuse.
  using ChangeHandler = std::function<void(QObject* sender, int newTab, bool& allowChange)>;

  explicit TabSet(QWidget* parent);

  void SetOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }
  // Selects a tab without calling the handler, as the window's own code does.
  void SetTabIndex(int index) { setCurrentIndex(index); }
  int TabIndex() const { return currentIndex(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Runs the handler for a tab other than the selected one, then moves if it may.
  void RequestChange(int newTab);

  ChangeHandler onChange_;
};

}  // namespace platform
