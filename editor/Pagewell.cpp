// Pagewell: the web page editor.
#include "Application.h"
#include "WebEngineEnvironment.h"
#include "uPagewell.h"

int main(int argc, char** argv) {
  pagewell::PrepareWebEngine(false);
  platform::Application application(argc, argv);
  application.SetTitle(QStringLiteral("Pagewell"));
  application.SetDesktopEntry(QStringLiteral("example.corvane.pagewell"));
  TfrmPagewell frmPagewell;
  return application.Run(frmPagewell);
}
