// Uniqline: writes each distinct non-empty line of a text file once.
#include <QCoreApplication>

#include <exception>
#include <optional>

#include "linetools/uniqline/uUniqline.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"

namespace {

const platform::ProgramUsage kUsage = {
    "uniqline", UNIQLINE_VERSION, "[FILE]",
    "Removes the duplicate lines of a text file; FILE goes into the window's path box.", 1};

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = platform::AnswerInfoOptions(argc, argv, kUsage))
    return *answered;
  platform::Application application(argc, argv);
  const std::optional<QStringList> files =
      platform::FilesToOpen(QCoreApplication::arguments(), kUsage);
  if (!files) return 2;
  application.SetDesktopEntry(QStringLiteral("example.corvane.uniqline"));
  try {
    TForm1 form;
    Form1 = &form;
    form.OpenFromCommandLine(*files);
    return application.Run(form);
  } catch (...) {
    // Only the window's creation can get here (no memory for the table); handlers report their
    // own failures inside the loop.
    application.ShowException(std::current_exception());
    return 1;
  }
}
