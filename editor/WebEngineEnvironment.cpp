// The engine reads these variables when it starts, so they must be set before the first view.
#include "editor/WebEngineEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

#include "editor/PageServer.h"

namespace pagewell {

void PrepareWebEngine(bool testRun) {
  RegisterPageScheme();
  if (geteuid() != 0 && !testRun) return;
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) {
    if (!flags.isEmpty()) flags += ' ';
    flags += "--disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
}

}  // namespace pagewell
