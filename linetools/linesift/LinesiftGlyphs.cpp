// Linesift's pictures: an open folder, a page held back by a second page, a sieve under a
// magnifier, a disk, and a sieve over a page of lines for the icon. Drawn on a 16-pixel grid so
// they stay crisp at button size.
#include "linetools/linesift/LinesiftGlyphs.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "platform/GlyphButton.h"

namespace {

// Each picture is a plain function that paints with the QPainter it is handed, in coordinates that
// run from 0 to 15. The functions behind the buttons pass one of these painters to
// platform::DrawnImage together with the grid size, and platform::TwoImageGlyph turns the image
// into the button's pixmap. Pen and brush stay set from one call to the next, and later shapes
// cover earlier ones, so the order of the calls is part of each picture.
constexpr int kGlyphSize = 16;

void DrawOpenFolder(QPainter& p) {
  p.setPen(QColor(0x80, 0x60, 0x00));
  p.setBrush(QColor(0xE0, 0xB0, 0x30));
  p.drawPolygon(QPolygon({{0, 2}, {5, 2}, {6, 4}, {12, 4}, {12, 13}, {0, 13}}));
  p.setBrush(QColor(0xFF, 0xE0, 0x70));
  // The front flap shares the bottom corners (0,13) and (12,13) with the back and leans right at
  // the top, so it must be painted second.
  p.drawPolygon(QPolygon({{4, 7}, {15, 7}, {12, 13}, {0, 13}}));
  p.setPen(QColor(0x20, 0x40, 0xC0));
  p.drawLine(13, 1, 13, 4);
  p.drawLine(12, 2, 14, 2);
}

void DrawSieve(QPainter& p, const QColor& rim, const QColor& mesh) {
  p.setPen(rim);
  p.setBrush(mesh);
  p.drawPolygon(QPolygon({{1, 6}, {14, 6}, {10, 12}, {5, 12}}));
  p.setPen(rim.darker(150));
  for (int x : {4, 7, 10}) p.drawPoint(x, 8);
  // The lower holes sit between the upper ones: 6 between 4 and 7, 9 between 7 and 10.
  for (int x : {6, 9}) p.drawPoint(x, 10);
}

void DrawPageAgainstPage(QPainter& p) {
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Qt::white);
  p.drawRect(6, 0, 8, 10);
  // An outlined rectangle covers one pixel more than its size: this page fills columns 1 to 9 and
  // rows 5 to 15, the last row of the grid.
  p.drawRect(1, 5, 8, 10);
  p.setPen(QColor(0x00, 0x80, 0x80));
  for (int y : {8, 10, 12}) p.drawLine(3, y, 7, y);
  p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
  p.drawLine(9, 2, 13, 6);
  p.drawLine(13, 2, 9, 6);
}

void DrawSieveAndMagnifier(QPainter& p) {
  DrawSieve(p, QColor(0x80, 0x00, 0x00), QColor(0xF0, 0x60, 0x60));
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
  p.drawLine(8, 5, 11, 2);
  // Setting a plain colour also brings the pen back from two pixels to one; the lens then covers
  // the upper end of the handle.
  p.setPen(QColor(0x30, 0x30, 0x30));
  p.setBrush(QColor(0xC0, 0xE0, 0xFF));
  p.drawEllipse(10, 0, 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x80, 0x00, 0x00));
  p.drawRect(6, 13, 3, 2);
}

void DrawDisk(QPainter& p) {
  p.setPen(QColor(0x00, 0x30, 0x00));
  p.setBrush(QColor(0x20, 0x80, 0x20));
  p.drawPolygon(QPolygon({{1, 1}, {12, 1}, {14, 3}, {14, 14}, {1, 14}}));
  p.setBrush(Qt::white);
  p.drawRect(4, 1, 7, 5);
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(3, 9, 9, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x20, 0x20));
  p.drawRect(8, 2, 2, 3);
}

}  // namespace

QPixmap OpenGlyph() {
  return platform::TwoImageGlyph(platform::DrawnImage(kGlyphSize, DrawOpenFolder));
}

QPixmap FilterByFileGlyph() {
  return platform::TwoImageGlyph(platform::DrawnImage(kGlyphSize, DrawPageAgainstPage));
}

QPixmap FilterByKeywordsGlyph() {
  return platform::TwoImageGlyph(platform::DrawnImage(kGlyphSize, DrawSieveAndMagnifier));
}

QPixmap SaveGlyph() {
  return platform::TwoImageGlyph(platform::DrawnImage(kGlyphSize, DrawDisk));
}
