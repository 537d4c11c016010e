// The button with a two-image glyph.
#include "platform/GlyphButton.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace platform {

// Shows a button's picture from a strip of two equal halves, normal on the left and disabled on
// the right. TwoImageGlyph makes such a strip from one picture, and SetGlyph cuts it up again for
// the icon.
GlyphButton::GlyphButton(QWidget* parent) : QPushButton(parent) {}

void GlyphButton::SetGlyph(const QPixmap& twoImages) {
  const int width = twoImages.width() / 2;
  const int height = twoImages.height();
  QIcon glyph;
  glyph.addPixmap(twoImages.copy(0, 0, width, height), QIcon::Normal);
  glyph.addPixmap(twoImages.copy(width, 0, width, height), QIcon::Disabled);
  setIcon(glyph);
  setIconSize(QSize(width, height));
}

QPixmap TwoImageGlyph(const QImage& normal) {
  const QImage source = normal.convertToFormat(QImage::Format_ARGB32);
  const int width = source.width();
  const int height = source.height();
  QImage disabled(width, height, QImage::Format_ARGB32);
  disabled.fill(Qt::transparent);
  // Only the darker parts of the picture are etched, so light areas stay open and the shape
  // keeps its inner lines.
  const auto drawn = [&](int x, int y) {
    const QRgb pixel = source.pixel(x, y);
    // Black (grey value 0) is etched; white (255) and pixels less than half opaque are not.
    return qAlpha(pixel) >= 128 && qGray(pixel) < 192;
  };
  // White goes down first, one pixel right and below, and grey second. With (3,3) and (4,4) both
  // drawn, the white put on (4,4) is then covered by grey.
  for (int y = 0; y + 1 < height; ++y)
    for (int x = 0; x + 1 < width; ++x)
      if (drawn(x, y)) disabled.setPixel(x + 1, y + 1, qRgb(0xFF, 0xFF, 0xFF));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (drawn(x, y)) disabled.setPixel(x, y, qRgb(0x80, 0x80, 0x80));

  QImage both(width * 2, height, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the painter blends onto them.
  both.fill(Qt::transparent);
  QPainter painter(&both);
  painter.drawImage(0, 0, source);
  painter.drawImage(width, 0, disabled);
  painter.end();
  return QPixmap::fromImage(both);
}

}  // namespace platform
