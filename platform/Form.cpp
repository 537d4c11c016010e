// The programs' fixed-size main window.
#include "platform/Form.h"

#include <QCloseEvent>
#include <QScreen>

#include "platform/Application.h"
#include "platform/Fonts.h"

namespace platform {

Form::Form(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(ClassicFont(11));
  setAutoFillBackground(true);  // the button face colour of the palette
}

void Form::SetFixedClientSize(int width, int height) {
  setFixedSize(width, height);
}

void Form::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    if (QScreen* shownOn = screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(shownOn->geometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

void Form::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  Application& application = Application::Instance();
  if (event->isAccepted() && application.MainWindow() == this) application.Terminate();
}

}  // namespace platform
