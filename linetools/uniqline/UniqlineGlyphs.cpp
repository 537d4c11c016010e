// Uniqline's pictures: a folder, a funnel that lets one of each line through, a disk, and a page
// of lines for the icon. Drawn on a 16-pixel grid so they stay crisp at button size.
#include "linetools/uniqline/UniqlineGlyphs.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "platform/GlyphButton.h"

namespace {

constexpr int kGlyphSize = 16;

void DrawFolder(QPainter& p) {
  p.setPen(QColor(0x80, 0x60, 0x00));
  p.setBrush(QColor(0xF0, 0xC8, 0x40));
  p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {13, 5}, {13, 13}, {1, 13}}));
  p.setBrush(QColor(0xFF, 0xE8, 0x80));
  p.drawPolygon(QPolygon({{3, 7}, {15, 7}, {13, 13}, {1, 13}}));
}

void DrawFunnel(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x40, 0xC0));
  for (int x : {2, 6, 10}) p.drawRect(x, 0, 3, 2);
  p.setPen(QColor(0x00, 0x50, 0x50));
  p.setBrush(QColor(0x00, 0xA0, 0xA0));
  p.drawPolygon(QPolygon({{1, 3}, {14, 3}, {9, 9}, {9, 13}, {6, 13}, {6, 9}}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x40, 0xC0));
  p.drawRect(6, 14, 4, 2);
}

void DrawDisk(QPainter& p) {
  p.setPen(QColor(0x00, 0x30, 0x00));
  p.setBrush(QColor(0x20, 0x80, 0x20));
  p.drawRect(1, 1, 13, 13);
  p.setBrush(Qt::white);
  p.drawRect(4, 1, 7, 5);
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(4, 9, 7, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x20, 0x20));
  p.drawRect(8, 2, 2, 3);
}

}  // namespace

QPixmap OpenGlyph() {
  return platform::TwoImageGlyph(platform::DrawnImage(kGlyphSize, DrawFolder));
}

QPixmap GoGlyph() {
  return platform::TwoImageGlyph(platform::DrawnImage(kGlyphSize, DrawFunnel));
}

QPixmap SaveGlyph() {
  return platform::TwoImageGlyph(platform::DrawnImage(kGlyphSize, DrawDisk));
}
