// The queued answers and the record of the fake user.
#include "tests/support/FakePrompts.h"

#include <QStringList>

namespace testsupport {

QStringList FakePrompts::BoxTexts() const {
  QStringList texts;
  for (const platform::MessageBoxRequest& box : boxes_) texts << box.text;
  return texts;
}

platform::MessageButton FakePrompts::ShowMessageBox(const platform::MessageBoxRequest& request) {
  // The request is recorded before the hook runs, so a hook that reads Boxes() finds this box
  // already at the end.
  boxes_.push_back(request);
  if (whileBoxShown_) whileBoxShown_(request);
  // The queue is looked at only after the hook, so the hook can still queue the answer to this
  // very box.
  if (boxAnswers_.empty()) return request.defaultButton;
  const platform::MessageButton answer = boxAnswers_.front();
  boxAnswers_.pop_front();
  return answer;
}

std::optional<QString> FakePrompts::AskFileName(const platform::FileDialogRequest& request) {
  dialogs_.push_back(request);
  if (fileAnswers_.empty()) return {};
  const std::optional<QString> answer = fileAnswers_.front();
  fileAnswers_.pop_front();
  return answer;
}

}  // namespace testsupport
