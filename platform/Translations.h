// Qt's own texts (the buttons of message boxes, the file dialogs, the colour popup) in the
// programs' language: the windows are Chinese, whatever the desktop's language.
#pragma once

#include <QString>

namespace platform {

// Installs Qt's Chinese (PRC) translations from `folder`, by default where Debian puts them
// (qt6-translations-l10n). False when they are not there: Qt's texts then stay English.
bool LoadQtTranslations(const QString& folder = QString());

}  // namespace platform
