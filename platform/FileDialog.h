// Open and save dialogs as the windows declare them: a filter of "description|pattern" pairs, a
// default extension, and the memory of the file chosen last, which the next showing proposes.
#pragma once

#include <QString>

#include <string>

#include "platform/UserPrompts.h"

class QWidget;

namespace platform {

class FileDialog {
 public:
  FileDialog(FileDialogKind kind, QWidget* owner) : kind_(kind), owner_(owner) {}

  // Pairs separated by "|": "Text File(*.txt)|*.txt" shows as "Text File(*.txt)".
  void SetFilter(const QString& filter) { filter_ = filter; }
  // Given to a name typed without extension; a leading dot is allowed and ignored.
  void SetDefaultExt(const QString& extension) { defaultExt_ = extension; }
  void SetFileMustExist(bool mustExist) { fileMustExist_ = mustExist; }
  void SetFolderMustExist(bool mustExist) { folderMustExist_ = mustExist; }

  // Asks the user; false when they cancel, and then FileName() is unchanged.
  bool Execute();
  // The file chosen last, as an absolute path, or empty.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& fileName) { fileName_ = fileName; }

 private:
  FileDialogKind kind_;
  QWidget* owner_;
  QString filter_;
  QString defaultExt_;
  QString fileName_;
  bool fileMustExist_ = false;
  bool folderMustExist_ = false;
};

// Qt's form of a "description|pattern|description|pattern" filter.
QString QtNameFilter(const QString& filter);

// A file name from Qt as the bytes the file functions take, and back.
std::string ToFilePath(const QString& fileName);
QString FromFilePath(const std::string& path);

}  // namespace platform
