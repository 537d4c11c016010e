// Uniqline: writes each distinct non-empty line of a text file once.
#include "Application.h"
#include "uUniqline.h"

int main(int argc, char** argv) {
  platform::Application application(argc, argv);
  TForm1 form;
  Form1 = &form;
  return application.Run(form);
}
