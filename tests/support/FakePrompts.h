// A stand-in for the user in window tests: answers file dialogs and message boxes from queues
// and records every request, so a test can read what the program asked and showed.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/UserPrompts.h"

namespace testsupport {

class FakePrompts : public platform::UserPrompts {
 public:
  // The next file dialog returns this file; nothing means the user cancels. A dialog with no
  // queued answer is cancelled too.
  void AnswerFileDialog(std::optional<QString> file) { fileAnswers_.push_back(std::move(file)); }
  // The next message box returns this button; a box with no queued answer returns its default.
  void AnswerMessageBox(platform::MessageButton button) { boxAnswers_.push_back(button); }
  // Forgets the answers queued for dialogs and boxes that never came.
  void DropUnusedAnswers() {
    fileAnswers_.clear();
    boxAnswers_.clear();
  }
  // Runs while each box is up, before it is answered.
  void WhileBoxShown(std::function<void(const platform::MessageBoxRequest&)> look) {
    whileBoxShown_ = std::move(look);
  }

  const std::vector<platform::MessageBoxRequest>& Boxes() const { return boxes_; }
  const std::vector<platform::FileDialogRequest>& Dialogs() const { return dialogs_; }
  // The texts of the boxes shown so far, in order.
  QStringList BoxTexts() const;

  platform::MessageButton ShowMessageBox(const platform::MessageBoxRequest& request) override;
  std::optional<QString> AskFileName(const platform::FileDialogRequest& request) override;

 private:
  std::deque<std::optional<QString>> fileAnswers_;
  std::deque<platform::MessageButton> boxAnswers_;
  std::function<void(const platform::MessageBoxRequest&)> whileBoxShown_;
  std::vector<platform::MessageBoxRequest> boxes_;
  std::vector<platform::FileDialogRequest> dialogs_;
};

}  // namespace testsupport
