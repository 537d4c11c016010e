// A window of a line tool under test: a folder of its own for fixtures, the application object with
// the fake user, and the window shown as the program's main window.
#pragma once

#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "tests/support/Files.h"
#include "tests/support/TestApplication.h"

namespace testsupport {

template <typename Window>
class WindowUnderTest {
 public:
  WindowUnderTest() { Start(); }
  WindowUnderTest(const WindowUnderTest&) = delete;
  WindowUnderTest& operator=(const WindowUnderTest&) = delete;

  // Whether the folder was made and the window came up on the display.
  bool Ready() { return folder_.isValid() && QTest::qWaitForWindowExposed(window_.get()); }
  // Ends the window as the end of the program would, and starts a new one in the same
  // application.
  void Restart() {
    window_.reset();
    Start();
  }

  Window* Form() const { return window_.get(); }
  platform::Application& Application() { return app_.Application(); }
  FakePrompts& User() { return app_.User(); }

  QString Path(const QString& name) const { return folder_.filePath(name); }
  QString FolderPath() const { return folder_.path(); }
  // Writes a fixture file of exactly these bytes into the folder; returns its path.
  QString Fixture(const QString& name, const QByteArray& bytes) const {
    const QString path = Path(name);
    WriteBytes(path, bytes);
    return path;
  }

 private:
  void Start() {
    window_ = std::make_unique<Window>();
    app_.Application().SetMainWindow(window_.get());
    window_->show();
  }

  QTemporaryDir folder_;
  TestApplication app_;
  std::unique_ptr<Window> window_;
};

}  // namespace testsupport
