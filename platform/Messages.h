// The modal messages the programs show with texts of their own.
#pragma once

#include <QString>

class QWidget;

namespace platform {

// The completion message: the text, one OK button, no icon, under the application title. Not
// shown once the program is ending, so a run finished after the window closed waits for nobody.
void ShowMessage(const QString& text);

// A warning under the application title: the text, one OK button, the warning icon. Not shown
// once the program is ending.
void ShowWarning(const QString& text);

// Asks, in a box owned by `owner`, whether an existing file may be replaced; true only for OK.
bool ConfirmOverwrite(QWidget* owner);

}  // namespace platform
