// Everything the programs ask of the user or show in a modal box goes through UserPrompts, so a
// test can answer the dialogs and read the boxes without a person.
#pragma once

#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace platform {

enum class MessageButton { Ok, Cancel, Yes, No };
enum class MessageIcon { None, Information, Warning, Error, Question };

struct MessageBoxRequest {
  QWidget* owner = nullptr;  // null: the box belongs to no window
  QString text;
  QString title;
  std::vector<MessageButton> buttons;
  MessageIcon icon = MessageIcon::None;
  MessageButton defaultButton = MessageButton::Ok;
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  QWidget* owner = nullptr;
  QString title;          // empty: the platform's own
  QString nameFilter;     // Qt's form, e.g. "Text File(*.txt)"
  QString defaultSuffix;  // without the dot, e.g. "txt"
  QString proposedFile;   // the file chosen last time, or empty
  bool fileMustExist = false;
  bool folderMustExist = true;
};

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  // Shows a modal box and returns the button pressed; closing the box counts as Cancel when the
  // box has one, else as its only button.
  virtual MessageButton ShowMessageBox(const MessageBoxRequest& request) = 0;
  // Asks for a file; nothing when the user cancels. The name returned is absolute and carries
  // the default suffix when the user typed none.
  virtual std::optional<QString> AskFileName(const FileDialogRequest& request) = 0;
};

}  // namespace platform
