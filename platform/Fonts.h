// The classic dialog font of the programs; where it is missing the system's sans-serif stands in.
#pragma once

#include <QFont>

namespace platform {

QFont ClassicFont(int pixelSize, bool bold = false);

}  // namespace platform
