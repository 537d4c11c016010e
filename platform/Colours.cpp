// The font colour of a control.
#include "platform/Colours.h"

#include <QPalette>
#include <QWidget>

namespace platform {

// Recolours a control's text through a copy of its palette, covering the roles that labels,
// buttons and edit fields draw with, in the enabled groups.
void SetFontColour(QWidget& control, const QColor& colour) {
  QPalette palette = control.palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      palette.setColor(group, role, colour);
  control.setPalette(palette);
}

}  // namespace platform
