// The palette is fixed; each item carries its colour reference as data so a choice needs no
// lookup by name.
#include "platform/ColourPopupMenu.h"

#include <QActionGroup>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>

#include "platform/Application.h"

namespace platform {
namespace {

// Shown under Chinese names, as the windows are; the English name identifies the item.
struct NamedColour {
  const char* id;
  const char* name;
  QRgb rgb;
};

constexpr NamedColour kPalette[] = {
    {"Black", "黑色", 0x000000},   {"Maroon", "栗色", 0x800000},    {"Green", "绿色", 0x008000},
    {"Olive", "橄榄色", 0x808000}, {"Navy", "藏青色", 0x000080},    {"Purple", "紫色", 0x800080},
    {"Teal", "蓝绿色", 0x008080},  {"Grey", "灰色", 0x808080},      {"Silver", "银色", 0xC0C0C0},
    {"Red", "红色", 0xFF0000},     {"Lime", "酸橙色", 0x00FF00},    {"Yellow", "黄色", 0xFFFF00},
    {"Blue", "蓝色", 0x0000FF},    {"Fuchsia", "紫红色", 0xFF00FF}, {"Aqua", "水绿色", 0x00FFFF},
    {"White", "白色", 0xFFFFFF},
};

int ColourReference(const QColor& colour) {
  return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

QPixmap SwatchPicture(const QColor& colour, bool checked) {
  QPixmap swatch(16, 16);
  swatch.fill(Qt::transparent);
  QPainter painter(&swatch);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);  // a frame keeps White and Silver visible on a light menu
  painter.setBrush(colour);
  painter.drawRect(QRectF(1.5, 1.5, 13, 13));
  if (checked) {
    // The styles frame a checked item's picture instead of marking it; the tick is drawn in.
    painter.setPen(QPen(colour.lightness() < 128 ? Qt::white : Qt::black, 2));
    painter.drawPolyline(QPolygonF({{4, 8}, {7, 11}, {12, 4.5}}));
  }
  return swatch;
}

QIcon Swatch(const QColor& colour) {
  QIcon icon;
  icon.addPixmap(SwatchPicture(colour, false), QIcon::Normal, QIcon::Off);
  icon.addPixmap(SwatchPicture(colour, true), QIcon::Normal, QIcon::On);
  icon.addPixmap(SwatchPicture(colour, false), QIcon::Active, QIcon::Off);
  icon.addPixmap(SwatchPicture(colour, true), QIcon::Active, QIcon::On);
  return icon;
}

}  // namespace

TColourPopupMenu::TColourPopupMenu(QWidget* parent)
    : QMenu(parent), items_(new QActionGroup(this)) {
  items_->setExclusive(true);
  for (const NamedColour& entry : kPalette) {
    const QColor colour = QColor::fromRgb(entry.rgb);
    QAction* item = addAction(Swatch(colour), QString::fromUtf8(entry.name));
    item->setObjectName(QString::fromLatin1(entry.id));
    item->setCheckable(true);
    item->setData(ColourReference(colour));
    item->setChecked(ColourReference(colour) == selectedColour_);
    items_->addAction(item);
  }
  connect(items_, &QActionGroup::triggered, this, &TColourPopupMenu::Choose);
}

void TColourPopupMenu::Popup(const QPoint& point) {
  popup(point);
}

void TColourPopupMenu::Choose(QAction* item) {
  selectedColour_ = item->data().toInt();
  if (onSelectColour_) Application::Instance().HandleEvent([this] { onSelectColour_(this); });
}

}  // namespace platform
