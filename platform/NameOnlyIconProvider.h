// Icons and type names for the file dialogs from a file's name and kind alone. Qt's own provider
// reads a file's first bytes when its name does not tell its type; in a folder of special files
// (/proc/kmsg) that read never returns, and the dialog waits on it for good.
#pragma once

#include <QAbstractFileIconProvider>

namespace platform {

class NameOnlyIconProvider : public QAbstractFileIconProvider {
 public:
  using QAbstractFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

}  // namespace platform
