// Qt's message boxes and file dialogs behind the user-prompt interface.
#include "platform/QtPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "platform/NameOnlyIconProvider.h"

namespace platform {
namespace {

QMessageBox::StandardButton QtButton(MessageButton button) {
  switch (button) {
    case MessageButton::Ok:
      return QMessageBox::Ok;
    case MessageButton::Cancel:
      return QMessageBox::Cancel;
    case MessageButton::Yes:
      return QMessageBox::Yes;
    case MessageButton::No:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      return QMessageBox::NoIcon;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

bool FolderExists(const QString& file) {
  return QFileInfo(file).absoluteDir().exists();
}

NameOnlyIconProvider& IconsFromNames() {
  static NameOnlyIconProvider provider;
  return provider;
}

// Qt would start in the folder that any dialog of the program visited last, however strange; the
// folder of the file the window holds, or else home, is where the user expects to be. Given at
// construction, so that Qt's model never starts listing another folder.
QString StartFolder(const QString& proposedFile) {
  if (!proposedFile.isEmpty() && FolderExists(proposedFile))
    return QFileInfo(proposedFile).absolutePath();
  return QDir::homePath();
}

}  // namespace

MessageButton QtPrompts::ShowMessageBox(const MessageBoxRequest& request) {
  QMessageBox box(request.owner);
  box.setWindowTitle(request.title);
  box.setTextFormat(Qt::PlainText);  // paths may hold characters that look like markup
  box.setText(request.text);
  box.setIcon(QtIcon(request.icon));
  std::vector<std::pair<QAbstractButton*, MessageButton>> buttons;
  for (MessageButton button : request.buttons) {
    QPushButton* added = box.addButton(QtButton(button));
    buttons.emplace_back(added, button);
    if (button == request.defaultButton) box.setDefaultButton(added);
  }
  box.exec();
  for (const auto& [added, button] : buttons)
    if (box.clickedButton() == added) return button;
  return request.buttons.empty() ? MessageButton::Ok : request.buttons.back();
}

std::optional<QString> QtPrompts::AskFileName(const FileDialogRequest& request) {
  const bool open = request.kind == FileDialogKind::Open;
  QFileDialog dialog(request.owner, request.title, StartFolder(request.proposedFile));
  // Qt's own dialog everywhere, so the rules below hold whatever the desktop offers.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The programs ask before they replace a file, under their own texts.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(request.nameFilter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.setIconProvider(&IconsFromNames());
  if (!request.proposedFile.isEmpty() && FolderExists(request.proposedFile))
    dialog.selectFile(request.proposedFile);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    if (!request.folderMustExist || FolderExists(chosen)) return chosen;
    // Qt's dialog accepts a name in a folder that does not exist; ask again instead.
    QMessageBox::warning(&dialog, dialog.windowTitle(),
                         QStringLiteral("%1\nThe folder does not exist.")
                             .arg(QDir::toNativeSeparators(QFileInfo(chosen).absolutePath())));
    dialog.selectFile(chosen);
  }
}

}  // namespace platform
