// The named colours of the windows' layouts, and the font colour of a control.
#pragma once

#include <QColor>

class QWidget;

namespace platform {

inline const QColor clTeal{0x00, 0x80, 0x80};
inline const QColor clGreen{0x00, 0x80, 0x00};
inline const QColor clRed{0xFF, 0x00, 0x00};
inline const QColor clGray{0x80, 0x80, 0x80};
inline const QColor clSilver{0xC0, 0xC0, 0xC0};

// Colours the control's text while it is enabled; a disabled control keeps the greyed text.
void SetFontColour(QWidget& control, const QColor& colour);

}  // namespace platform
