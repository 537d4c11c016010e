// Pagewell: the web page editor.
#include "editor/WebEngineEnvironment.h"
#include "editor/uPagewell.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  pagewell::PrepareWebEngine(false);
  platform::Application application(argc, argv);
  application.SetTitle(QStringLiteral("Pagewell"));
  application.SetDesktopEntry(QStringLiteral("example.corvane.pagewell"));
  TfrmPagewell frmPagewell;
  return application.Run(frmPagewell);
}
