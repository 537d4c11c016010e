// Pagewell: the web page editor; `pagewell FILE` opens the page FILE.
#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#include "editor/WebEngineEnvironment.h"
#include "editor/uPagewell.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  pagewell::PrepareWebEngine(false);
  platform::Application application(argc, argv);
  application.SetTitle(QStringLiteral("Pagewell"));
  application.SetDesktopEntry(QStringLiteral("example.corvane.pagewell"));
  TfrmPagewell frmPagewell;
  // As a file manager's "Open with" runs it: the page to open, as a path or a file address.
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) {
    const QUrl url(arguments.at(1));
    frmPagewell.SetStartPage(url.isLocalFile() ? url.toLocalFile() : arguments.at(1));
  }
  return application.Run(frmPagewell);
}
