// Pictures drawn with QPainter at their pixel size, so the program ships no image files.
#include "editor/ToolPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace pagewell {
namespace {

// Width and height of each tool picture. Most shapes below use fixed coordinates for 16 pixels, so
// a change here alone enlarges the canvas but not the drawings.
constexpr int kSize = 16;

// Dark enough to fall below the limit of 64 in HighlightedToolPictures, which turns such pixels
// deep blue.
const QColor kInk(0x10, 0x10, 0x10);
const QColor kBlue(0x1F, 0x4E, 0xA8);

// A new pixmap has undefined contents, so it is cleared before any drawing. The transparent pixels
// are also what Repaint later leaves alone.
QPixmap Blank(int size = kSize) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A valid `bar` colour asks for a strip under the letter; the default QColor is invalid and means
// none. With a bar the font shrinks from 14 to 12 pixels and the text box ends at row 11, which
// leaves rows 12 to 14 to the strip.
QPixmap Letter(const QString& letter, bool bold, bool italic, const QColor& bar = QColor()) {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(bar.isValid() ? 12 : 14);
  font.setBold(bold);
  font.setItalic(italic);
  painter.setFont(font);
  painter.setPen(kInk);
  painter.drawText(QRect(0, -1, kSize, bar.isValid() ? 13 : kSize), Qt::AlignCenter, letter);
  if (bar.isValid()) painter.fillRect(2, 12, 12, 3, bar);
  return pixmap;
}

// Letter's painter has ended by the time it returns, so a second one may open on the same pixmap.
QPixmap Underlined() {
  QPixmap pixmap = Letter(QStringLiteral("U"), true, false);
  QPainter painter(&pixmap);
  painter.fillRect(3, 14, 10, 1, kInk);
  return pixmap;
}

// Five text lines; `align` places the short ones, and full-width lines make the justified look.
QPixmap Lines(Qt::Alignment align) {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  for (int line = 0; line < 5; ++line) {
    const int width = (align != Qt::AlignJustify && line % 2 == 1) ? 8 : 14;
    // A short line starts at 1 on the left, at 15 - 8 = 7 on the right and at (16 - 8) / 2 = 4 in
    // the centre. A full line starts at 1 in each case, so justified text can share the centre
    // branch.
    const int left = align == Qt::AlignLeft    ? 1
                     : align == Qt::AlignRight ? 15 - width
                                               : (kSize - width) / 2;
    painter.fillRect(left, 2 + line * 3, width, 1, kInk);
  }
  return pixmap;
}

// With antialiasing on, the half-pixel coordinates put a one-pixel pen squarely on whole pixels;
// whole numbers would smear straight edges over two.
QPixmap Link() {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kBlue, 1));
  painter.setBrush(QColor(0x8C, 0xC8, 0xF0));
  painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
  // Without this the two rounded links would be filled with the globe's light blue as well.
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRectF(3.5, 0.5, 5, 11));
  painter.drawLine(QPointF(0.5, 6), QPointF(11.5, 6));
  painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.5));
  painter.drawRoundedRect(QRectF(6.5, 10.5, 5, 3), 1.5, 1.5);
  painter.drawRoundedRect(QRectF(10, 12, 5, 3), 1.5, 1.5);
  return pixmap;
}

QPixmap Image() {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.fillRect(1, 2, 14, 12, QColor(0xB8, 0xDC, 0xF8));
  painter.setPen(QColor(0x50, 0x50, 0x50));
  // The outline reaches one pixel past the given size, so 13 x 11 frames the 14 x 12 background
  // exactly. It is drawn before antialiasing is turned on, which keeps it crisp.
  painter.drawRect(1, 2, 13, 11);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xF0, 0xC0, 0x20));
  painter.drawEllipse(QRectF(9, 4, 3.5, 3.5));
  painter.setBrush(QColor(0x30, 0x90, 0x30));
  // The path is left open; filling closes it along y = 13, just above the frame's bottom row.
  QPainterPath hills;
  hills.moveTo(2, 13);
  hills.lineTo(6, 7);
  hills.lineTo(9, 10);
  hills.lineTo(11, 8.5);
  hills.lineTo(14, 13);
  painter.drawPath(hills);
  return pixmap;
}

// Later rectangles cover earlier ones, so the body has to come first and the slot after the
// shutter.
QPixmap Diskette() {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.fillRect(1, 1, 14, 14, kBlue);
  // The metal shutter with its slot above, the white label below.
  painter.fillRect(4, 1, 8, 5, QColor(0xC8, 0xC8, 0xC8));
  painter.fillRect(9, 2, 2, 3, kBlue);
  painter.fillRect(3, 8, 10, 7, Qt::white);
  painter.fillRect(4, 10, 8, 1, QColor(0xA0, 0xA0, 0xA0));
  painter.fillRect(4, 12, 8, 1, QColor(0xA0, 0xA0, 0xA0));
  return pixmap;
}

QPixmap Folder() {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.setPen(QColor(0x80, 0x60, 0x10));
  painter.setBrush(QColor(0xF8, 0xD8, 0x60));
  painter.drawRect(1, 4, 13, 10);
  painter.drawRect(1, 2, 5, 2);
  painter.setBrush(QColor(0xFC, 0xE8, 0x98));
  // The front flap is drawn last, over the lower part of the back.
  painter.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 14), QPoint(1, 14)}));
  return pixmap;
}

// Applies `change` to every visible pixel, keeping the shape's transparency.
QPixmap Repaint(const QPixmap& source, QRgb (*change)(QRgb)) {
  // In this format the colour is not multiplied by the alpha, so `change` sees the true colour of
  // half-transparent edge pixels too.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) != 0) line[x] = change(line[x]);
  }
  return QPixmap::fromImage(image);
}

}  // namespace

// The order must match the ToolPicture enum, since the actions pick pictures by index; a new
// picture needs the same place in both.
QList<QPixmap> NormalToolPictures() {
  return {Letter(QStringLiteral("B"), true, false),
          Letter(QStringLiteral("I"), true, true),
          Underlined(),
          Letter(QStringLiteral("A"), true, false, QColor(0xE0, 0x10, 0x10)),
          Lines(Qt::AlignLeft),
          Lines(Qt::AlignHCenter),
          Lines(Qt::AlignRight),
          Lines(Qt::AlignJustify),
          Link(),
          Image(),
          Diskette(),
          Folder()};
}

QList<QPixmap> GreyedToolPictures(const QList<QPixmap>& normal) {
  QList<QPixmap> greyed;
  for (const QPixmap& picture : normal)
    greyed.append(Repaint(picture, [](QRgb pixel) {
      // Maps brightness 0 to 255 onto 128 to 213: ink of 16 becomes 128 + 5 = 133, and white
      // becomes 213.
      const int grey = 128 + qGray(pixel) / 3;
      return qRgba(grey, grey, grey, qAlpha(pixel));
    }));
  return greyed;
}

QList<QPixmap> HighlightedToolPictures(const QList<QPixmap>& normal) {
  QList<QPixmap> highlighted;
  for (const QPixmap& picture : normal)
    highlighted.append(Repaint(picture, [](QRgb pixel) {
      // Black ink turns a deep blue; colours get brighter.
      const QColor colour = QColor::fromRgba(pixel);
      // The ink's value of 16 is below 64 and turns blue, while kBlue's 168 is raised by 18
      // percent to about 198.
      const QColor lit = colour.value() < 64 ? QColor(0x00, 0x33, 0x99) : colour.lighter(118);
      // The alpha comes from the source pixel, because the fixed blue is opaque and would harden
      // the smooth edges of letters.
      return qRgba(lit.red(), lit.green(), lit.blue(), qAlpha(pixel));
    }));
  return highlighted;
}

}  // namespace pagewell
