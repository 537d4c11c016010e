// The engine would read an integer colour as a CSS colour name and ignore it.
#include "editor/CommandValue.h"

#include <QStringList>

namespace pagewell {
namespace {

bool IsColourCommand(const QString& command) {
  static const QStringList colourCommands = {
      QStringLiteral("ForeColor"), QStringLiteral("BackColor"), QStringLiteral("HiliteColor")};
  return colourCommands.contains(command, Qt::CaseInsensitive);
}

// Text, doubles and booleans do not count, so a colour given as a name or as "#rrggbb" reaches the
// engine unchanged.
bool IsInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

}  // namespace

QString HtmlColour(int colourReference) {
  // Unsigned, so the shifts bring in no sign bits; the highest byte is dropped. 0x00FF8040 splits
  // into 0x40, 0x80 and 0xFF and gives "#4080ff", each part padded to two digits so that 5 becomes
  // "05".
  const auto reference = static_cast<quint32>(colourReference);
  return QStringLiteral("#%1%2%3")
      .arg(reference & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((reference >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((reference >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

QVariant EngineCommandValue(const QString& command, const QVariant& value) {
  if (IsColourCommand(command) && IsInteger(value)) return HtmlColour(value.toInt());
  return value;
}

}  // namespace pagewell
