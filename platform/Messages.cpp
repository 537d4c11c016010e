// The completion message, the warning and the overwrite confirmation.
#include "platform/Messages.h"

#include "platform/Application.h"
#include "platform/UserPrompts.h"

namespace platform {

namespace {

// Builds message box requests and hands them to the application's prompts object. The two notices
// share one helper and differ only in their icon, while the confirmation fills its own request
// because it needs an owner, a Cancel button and the answer. All of them check first whether the
// program is ending.
void ShowNotice(const QString& text, MessageIcon icon) {
  Application& app = Application::Instance();
  if (app.Terminated()) return;
  MessageBoxRequest box;
  box.owner = app.MainWindow();
  box.text = text;
  box.title = app.Title();
  box.buttons = {MessageButton::Ok};
  box.icon = icon;
  box.defaultButton = MessageButton::Ok;
  app.Prompts().ShowMessageBox(box);
}

}  // namespace

void ShowMessage(const QString& text) {
  ShowNotice(text, MessageIcon::None);
}

void ShowWarning(const QString& text) {
  ShowNotice(text, MessageIcon::Warning);
}

bool ConfirmOverwrite(QWidget* owner) {
  Application& app = Application::Instance();
  // An ending program asks nothing and gets a refusal, so the caller must leave the existing file
  // alone.
  if (app.Terminated()) return false;
  MessageBoxRequest box;
  box.owner = owner;
  box.text = QStringLiteral("目标文件已存在,确定替换原来的吗? ");
  box.title = QStringLiteral("操作提示 ");
  box.buttons = {MessageButton::Ok, MessageButton::Cancel};
  box.icon = MessageIcon::None;
  box.defaultButton = MessageButton::Ok;
  return app.Prompts().ShowMessageBox(box) == MessageButton::Ok;
}

}  // namespace platform
