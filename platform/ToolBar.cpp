// Items are placed by hand rather than by a layout: each sits at a fixed offset, and a row
// breaks exactly where the next item would cross the right edge.
#include "platform/ToolBar.h"

#include <QPainter>

namespace platform {
namespace {

class Divider : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int x = width() / 2 - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(x, 1, x, height() - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(x + 1, 1, x + 1, height() - 2);
  }
};

}  // namespace

ToolBar::ToolBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kEdge + kRowHeight);
}

void ToolBar::AddItem(QWidget* item, int width) {
  item->setParent(this);
  items_.push_back({item, width});
  Arrange();
}

QWidget* ToolBar::AddDivider(const QString& name, int width) {
  auto* divider = new Divider(this);
  divider->setObjectName(name);
  AddItem(divider, width);
  return divider;
}

void ToolBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void ToolBar::Arrange() {
  int left = 0;
  int row = 0;
  for (const Item& item : items_) {
    if (left > 0 && left + item.width > width()) {
      left = 0;
      ++row;
    }
    item.control->setGeometry(left, kEdge + row * kRowHeight, item.width, kRowHeight);
    left += item.width;
  }
  // Changing the height lets the window's layout give the rows their room.
  const int height = kEdge + (row + 1) * kRowHeight;
  if (height != this->height()) setFixedHeight(height);
}

}  // namespace platform
