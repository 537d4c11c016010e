// The bevelled panel.
#include "platform/Panel.h"

#include <QPainter>

namespace platform {
namespace {

// Paints two nested frames with one line-drawing helper, called twice with the colours swapped.
void DrawBevel(QPainter& painter, const QRect& rect, const QColor& topLeft,
               const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  // Drawn second, so the corner pixels shared by both pairs of lines, bottom left and top right,
  // take this colour.
  painter.setPen(bottomRight);
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace

Panel::Panel(QWidget* parent) : QWidget(parent) {}

void Panel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor light = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  const QRect outer = rect();
  DrawBevel(painter, outer, light, shadow);
  // A 100 by 50 panel gets its inner frame from (1, 1) to (98, 48).
  DrawBevel(painter, outer.adjusted(1, 1, -1, -1), shadow, light);
}

}  // namespace platform
