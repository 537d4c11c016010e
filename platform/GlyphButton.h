// A push button with a two-image glyph: one bitmap holding the normal image on the left and the
// disabled image on the right, each half its width.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPushButton>

namespace platform {

class GlyphButton : public QPushButton {
 public:
  explicit GlyphButton(QWidget* parent);
  void SetGlyph(const QPixmap& twoImages);
};

// A two-image glyph from a normal image: the disabled image beside it is the normal image's dark
// parts in shadow grey over a white highlight one pixel down and right, the classic etched look.
QPixmap TwoImageGlyph(const QImage& normal);

// A square picture of `size` pixels on a transparent ground, drawn by `draw` with a painter.
template <typename Draw>
QImage DrawnImage(int size, Draw&& draw) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  draw(painter);
  return image;
}

}  // namespace platform
