// Runs the browser layer's own scripts in a page's isolated world and waits for the answer, so
// the layer's operations are synchronous; the page's own scripts never see them.
#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

namespace pagewell {

// Runs `functionBody` as the body of a JavaScript function and returns what it returns. Events
// run while it waits. Throws BrowserError with the script's error, or when the page or its
// renderer goes away before answering.
QVariant RunPageScript(QWebEnginePage& page, const QString& functionBody);

// A JavaScript literal for a string, number or boolean, to place a value into a script.
QString ScriptLiteral(const QVariant& value);

}  // namespace pagewell
