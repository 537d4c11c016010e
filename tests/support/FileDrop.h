// Drops files on a widget the way a file manager's drag ends: the enter and drop events with the
// files' URLs (and their text, as file managers add it), through Qt's own dispatch, which hands
// an event the widget ignores on to its parents.
#pragma once

#include <QPoint>
#include <QStringList>

class QWidget;

namespace testsupport {

// Whether some widget took the drop.
bool DropFiles(QWidget* target, QPoint at, const QStringList& files);

}  // namespace testsupport
