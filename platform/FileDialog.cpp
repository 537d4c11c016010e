// Open and save dialogs with a remembered file, asked through the application's prompts.
#include "platform/FileDialog.h"

#include <QFile>
#include <QStringList>

#include "platform/Application.h"

namespace platform {

bool FileDialog::Execute() {
  FileDialogRequest request;
  request.kind = kind_;
  request.owner = owner_;
  request.nameFilter = QtNameFilter(filter_);
  request.defaultSuffix =
      defaultExt_.startsWith(QLatin1Char('.')) ? defaultExt_.mid(1) : defaultExt_;
  request.proposedFile = fileName_;
  request.fileMustExist = fileMustExist_;
  request.folderMustExist = folderMustExist_;
  std::optional<QString> chosen = Application::Instance().Prompts().AskFileName(request);
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}

QString QtNameFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    // Qt takes the patterns from the parentheses at the end of an entry, so they are added
    // only where the description does not show them already.
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
    entries << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
  }
  return entries.join(QStringLiteral(";;"));
}

std::string ToFilePath(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString FromFilePath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace platform
