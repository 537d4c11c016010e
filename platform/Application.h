// The application object of the window programs: title, the event loop and the cheap per-line
// hand-over to it, the default error box, and the seam through which the user is asked.
#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QApplication;
class QWidget;

namespace platform {

class UserPrompts;

// Thrown by a long run when it finds that the program is ending (its main window was closed): the
// run stops at once and its handler ends without a message, so the process can end.
class ProgramEnding {};

class Application {
 public:
  // Starts Qt for a program, with Qt's own texts in Chinese; the title defaults to the program
  // file's name without folder and extension.
  Application(int& argc, char** argv);
  // Attaches to the QApplication that is already running (a test's main makes one).
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one application object; exists while an Application does.
  static Application& Instance();

  const QString& Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }

  // The id of the program's installed desktop entry: the desktop matches the program's windows to
  // that entry through it, and every window shows the icon of the same name (from the ":/icons"
  // resource, SVG through Qt's SVG plugin). The forms set no icon of their own, so the windows
  // show what the menu entry shows.
  void SetDesktopEntry(const QString& id);

  // Hands pending events to Qt's loop when a few milliseconds have passed since it last did;
  // meant to be called once per line of a long run, so the common path is one counter check.
  void ProcessMessages() {
    if (--callsUntilClockCheck_ > 0) return;
    ProcessMessagesIfDue();
  }
  // Hands every pending event to Qt's loop now.
  void ProcessMessagesNow();

  // Runs an event handler. An exception it throws ends the handler and is reported in the
  // default error box (ProgramEnding silently); Qt never sees it and the loop goes on.
  void HandleEvent(const std::function<void()>& handler) noexcept;
  // The default error box for an exception caught elsewhere.
  void ShowException(const std::exception_ptr& error) noexcept;

  // Shows the main window and runs the loop until it closes; returns the exit code.
  int Run(QWidget& mainWindow);
  QWidget* MainWindow() const { return mainWindow_; }
  void SetMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

  // The program is ending (its main window was closed): the loop stops once the running handler
  // returns, and modal messages are no longer shown, so nothing waits for the user.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Throws ProgramEnding once the program is ending; a run calls it after handing events over.
  void StopIfTerminated() const {
    if (terminated_) throw ProgramEnding();
  }

  // How the program asks the user: Qt's dialogs unless a test installed others.
  UserPrompts& Prompts() const { return *prompts_; }
  // Installs prompts the caller keeps alive (a test's fake); nullptr restores Qt's dialogs.
  void SetPrompts(UserPrompts* prompts);

 private:
  void Attach();
  void ProcessMessagesIfDue();

  std::unique_ptr<QApplication> ownedQt_;  // null when attached to a running QApplication
  std::unique_ptr<UserPrompts> qtPrompts_;
  UserPrompts* prompts_ = nullptr;
  QString title_;
  QWidget* mainWindow_ = nullptr;
  QMetaObject::Connection lastWindowClosed_;
  bool terminated_ = false;
  int callsUntilClockCheck_ = 1;
  QElapsedTimer sinceLastPump_;
};

// The text of the default error box for an exception message: a full stop is added when the
// message ends in a character that sorts above ".".
QString ErrorBoxText(const QString& message);

}  // namespace platform
