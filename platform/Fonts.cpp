// The classic dialog font with its fallback.
#include "platform/Fonts.h"

namespace platform {

QFont ClassicFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

}  // namespace platform
