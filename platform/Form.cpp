// The programs' fixed-size main window.
#include "platform/Form.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "platform/Application.h"
#include "platform/Fonts.h"

namespace platform {

namespace {

// Gives a main window its fixed frame, its first placement, file drops, and the end of the program
// when it closes. Both drop events filter through DroppedFiles, so a drag carrying only folders or
// remote addresses is refused on entry.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir()) files << url.toLocalFile();
  return files;
}

}  // namespace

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
    // Set before the move and never reset, so a window hidden and shown again stays where the user
    // put it.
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
  // Tested after the base class has handled the event, since a refused close must not end the
  // program; closing a form that is not the main window doesn't either.
  if (event->isAccepted() && application.MainWindow() == this) application.Terminate();
}

void Form::AcceptFileDrops(FileDrop take) {
  takeFiles_ = std::move(take);
  // Reads the member because take has been moved from; an empty function turns drops off.
  setAcceptDrops(static_cast<bool>(takeFiles_));
}

void Form::dragEnterEvent(QDragEnterEvent* event) {
  if (takeFiles_ && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedFiles(event->mimeData());
  if (!takeFiles_ || files.isEmpty()) return;
  event->acceptProposedAction();
  takeFiles_(files, event->position().toPoint());
}

}  // namespace platform
