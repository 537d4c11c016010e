// Qt's Chinese translations.
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool LoadQtTranslations(const QString& folder) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  // "qt" is the catalogue that draws in qtbase's and the other modules' of the same language.
  if (translator->load(
          QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
          folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder) &&
      QCoreApplication::installTranslator(translator))
    return true;
  delete translator;
  return false;
}

}  // namespace platform
