// A user for the window benchmarks who presses the default button of every box, so the
// completion message does not wait, and chooses no file.
#pragma once

#include <optional>

#include <QString>

#include "platform/UserPrompts.h"

class DefaultAnswers : public platform::UserPrompts {
 public:
  platform::MessageButton ShowMessageBox(const platform::MessageBoxRequest& request) override {
    shown_ = request.text;
    return request.defaultButton;
  }
  std::optional<QString> AskFileName(const platform::FileDialogRequest&) override { return {}; }
  const QString& LastShown() const { return shown_; }

 private:
  QString shown_;
};
