// What both line windows meet in the same way: saves that fail for any user, the huge file that
// exhausts memory, and the fixed parts of the dialogs and boxes the two windows share.
#pragma once

#include <QString>
#include <QWidget>

#include "platform/UserPrompts.h"

namespace testsupport {

// A save that fails whoever runs it, root included: where it goes and what the window says.
struct FailingSave {
  QString outputPath;
  QString message;
  bool sizeLimited = false;  // the file-size limit must be lowered (to 2 bytes) around the save
};
// Adds the column "where" and a row for each way a save can fail.
void AddFailingSaveRows();
// For the row's `where`: `file` is a file in the test's folder, `existing` a file the failed
// save must leave as it was.
FailingSave FailingSaveTo(const QString& where, const QString& file, const QString& existing);

// Makes a sparse file far larger than memory; false where the file system keeps none.
bool MakeHugeSparseFile(const QString& path);

// The parts of the open and save dialogs and of the question before replacing a file that are
// the same in both windows.
void CheckOpenDialog(const platform::FileDialogRequest& open);
void CheckSaveDialog(const platform::FileDialogRequest& save);
void CheckReplaceQuestion(const platform::MessageBoxRequest& question, const QWidget* owner);

}  // namespace testsupport
