// The checks before a run and a save.
#include "linetools/windows/RunChecks.h"

#include "linetools/core/LineFileWriter.h"
#include "os/FileError.h"
#include "platform/FileDialog.h"
#include "platform/Messages.h"

namespace linewindows {

std::string ChosenFile(const QString& pathBox) {
  std::string path = platform::ToFilePath(pathBox);
  if (!linecore::FileExists(path)) throw os::FileError::CannotOpen(path);
  return path;
}

void WarnNothingToSave() {
  platform::ShowWarning(QStringLiteral("还没有结果可以保存,请先运行。"));
}

}  // namespace linewindows
