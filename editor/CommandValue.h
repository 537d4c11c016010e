// The values of editing commands as the engine understands them, where it reads a value
// differently from the browser control the editor was made for.
#pragma once

#include <QString>
#include <QVariant>

namespace pagewell {

// "#rrggbb" of a colour reference: red in the lowest byte, then green, then blue.
QString HtmlColour(int colourReference);

// An integer given to a colour command ("ForeColor", "BackColor", "HiliteColor", in any case)
// is a colour reference and becomes its "#rrggbb"; every other value is passed as it is.
QVariant EngineCommandValue(const QString& command, const QVariant& value);

}  // namespace pagewell
