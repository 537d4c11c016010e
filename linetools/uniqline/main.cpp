// Uniqline: writes each distinct non-empty line of a text file once.
#include <exception>

#include "linetools/uniqline/uUniqline.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  platform::Application application(argc, argv);
  application.SetDesktopEntry(QStringLiteral("example.corvane.uniqline"));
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
