// Linesift: filters the lines of a text file against a second file or against keywords.
#include <QCoreApplication>

#include <exception>
#include <optional>

#include "linetools/linesift/LinesiftVersion.h"
#include "linetools/linesift/uMail.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"

namespace {

const platform::ProgramUsage kUsage = {
    "linesift", kLinesiftVersion, "[FILE1 [FILE2]]",
    "Filters the lines of a text file against a second file or against keywords; FILE1 and FILE2\n"
    "go into the window's two path boxes.",
    2};

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = platform::AnswerInfoOptions(argc, argv, kUsage))
    return *answered;
  platform::Application application(argc, argv);
  const std::optional<QStringList> files =
      platform::FilesToOpen(QCoreApplication::arguments(), kUsage);
  if (!files) return 2;
  application.SetTitle(QStringLiteral("Linesift"));
  application.SetDesktopEntry(QStringLiteral("example.corvane.linesift"));
  ApplyLinesiftVersion();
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
