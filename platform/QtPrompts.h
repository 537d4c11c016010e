// The user prompts of a running program: Qt's message boxes and file dialogs.
#pragma once

#include "platform/UserPrompts.h"

namespace platform {

class QtPrompts : public UserPrompts {
 public:
  MessageButton ShowMessageBox(const MessageBoxRequest& request) override;
  std::optional<QString> AskFileName(const FileDialogRequest& request) override;
};

}  // namespace platform
