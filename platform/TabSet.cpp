// Every way the user can pick a tab goes through RequestChange; QTabBar's own selection moves
// (which happen before anyone is asked) are never reached from input.
#include "platform/TabSet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include "platform/Application.h"

namespace platform {

TabSet::TabSet(QWidget* parent) : QTabBar(parent) {
  setShape(QTabBar::RoundedSouth);
  setExpanding(false);
  setUsesScrollButtons(true);
}

void TabSet::mousePressEvent(QMouseEvent* event) {
  const int tab = event->button() == Qt::LeftButton ? tabAt(event->position().toPoint()) : -1;
  if (tab < 0) {
    QTabBar::mousePressEvent(event);
    return;
  }
  event->accept();
  RequestChange(tab);
}

void TabSet::keyPressEvent(QKeyEvent* event) {
  const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  if (step == 0) {
    QTabBar::keyPressEvent(event);
    return;
  }
  event->accept();
  for (int tab = currentIndex() + step; tab >= 0 && tab < count(); tab += step) {
    if (isTabEnabled(tab)) {
      RequestChange(tab);
      return;
    }
  }
}

void TabSet::wheelEvent(QWheelEvent* event) {
  // The wheel would move the selection without asking; a tab set is not scrolled through.
  event->ignore();
}

void TabSet::RequestChange(int newTab) {
  if (newTab == currentIndex() || !isTabEnabled(newTab)) return;
  bool allowChange = true;
  bool returned = false;
  const QPointer<TabSet> alive(this);
  Application::Instance().HandleEvent([&] {
    if (onChange_) onChange_(this, newTab, allowChange);
    returned = true;
  });
  if (alive && returned && allowChange) setCurrentIndex(newTab);
}

}  // namespace platform
