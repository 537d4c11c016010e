// The application object: Qt start-up, the throttled hand-over to the event loop and the default
// error box.
#include "platform/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>

#include <cstdio>
#include <new>

#include "platform/QtPrompts.h"
#include "platform/Translations.h"
#include "platform/UserPrompts.h"

namespace platform {
namespace {

Application* instance = nullptr;

// A long run calls ProcessMessages once per line; the clock is read only every so many calls and
// the loop served only when this much time has passed, so the window keeps up with the user while
// a run over millions of lines pays almost nothing for it.
constexpr int kCallsPerClockCheck = 256;
constexpr qint64 kPumpIntervalMs = 5;

QString ProgramName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Out of memory");
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("Unknown failure");
  }
}

}  // namespace

Application::Application(int& argc, char** argv)
    : ownedQt_(std::make_unique<QApplication>(argc, argv)) {
  Attach();
  LoadQtTranslations();  // without them Qt's texts stay English, which is no failure
}

Application::Application() {
  Attach();
}

void Application::Attach() {
  Q_ASSERT(QApplication::instance() && instance == nullptr);
  instance = this;
  qtPrompts_ = std::make_unique<QtPrompts>();
  prompts_ = qtPrompts_.get();
  title_ = ProgramName();
  // Main windows derived from Form report their closing at once; this covers any other kind, once
  // the loop runs.
  lastWindowClosed_ =
      QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [this] { Terminate(); });
}

Application::~Application() {
  QObject::disconnect(lastWindowClosed_);
  instance = nullptr;
}

Application& Application::Instance() {
  Q_ASSERT(instance);
  return *instance;
}

void Application::SetDesktopEntry(const QString& id) {
  QGuiApplication::setDesktopFileName(id);
  QApplication::setWindowIcon(QIcon(":/icons/" + id + ".svg"));
}

void Application::ProcessMessagesIfDue() {
  callsUntilClockCheck_ = kCallsPerClockCheck;
  if (sinceLastPump_.isValid() && sinceLastPump_.elapsed() < kPumpIntervalMs) return;
  ProcessMessagesNow();
}

void Application::ProcessMessagesNow() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  sinceLastPump_.start();
}

void Application::HandleEvent(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const ProgramEnding&) {
    // The run stopped because the window closed; nobody is left to tell.
  } catch (...) {
    ShowException(std::current_exception());
  }
}

void Application::ShowException(const std::exception_ptr& error) noexcept {
  try {
    MessageBoxRequest box;
    box.owner = mainWindow_;
    box.text = ErrorBoxText(MessageOf(error));
    box.title = title_;
    box.buttons = {MessageButton::Ok};
    box.icon = MessageIcon::Error;
    box.defaultButton = MessageButton::Ok;
    if (terminated_) {
      // Nobody is left to press OK; keep the message where a developer can still find it.
      std::fprintf(stderr, "%s: %s\n", qPrintable(title_), qPrintable(box.text));
      return;
    }
    prompts_->ShowMessageBox(box);
  } catch (...) {
    // Reporting a failure must not fail in turn; the loop goes on.
  }
}

int Application::Run(QWidget& mainWindow) {
  mainWindow_ = &mainWindow;
  mainWindow.show();
  return QApplication::exec();
}

void Application::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void Application::SetPrompts(UserPrompts* prompts) {
  prompts_ = prompts ? prompts : qtPrompts_.get();
}

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

}  // namespace platform
