// Linesift: filters the lines of a text file against a second file or against keywords.
#include <exception>

#include "linetools/linesift/LinesiftVersion.h"
#include "linetools/linesift/uMail.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  platform::Application application(argc, argv);
  application.SetTitle(QStringLiteral("Linesift"));
  application.SetDesktopEntry(QStringLiteral("example.corvane.linesift"));
  ApplyLinesiftVersion();
  try {
    TForm1 form;
    Form1 = &form;
    return application.Run(form);
  } catch (...) {
    // Only the window's creation can get here (no memory for the table); handlers report their
    // own failures inside the loop.
    application.ShowException(std::current_exception());
    return 1;
  }
}
