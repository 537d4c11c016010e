// The application object of one window test, attached to the test's QApplication, with the fake
// user installed and the per-user settings in a folder of its own for its lifetime.
#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include "platform/Application.h"
#include "tests/support/FakePrompts.h"

namespace testsupport {

class TestApplication {
 public:
  TestApplication() {
    application_.SetPrompts(&user_);
    // A window that keeps settings must neither read the tester's nor write into them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
  }
  ~TestApplication() { application_.SetPrompts(nullptr); }
  TestApplication(const TestApplication&) = delete;
  TestApplication& operator=(const TestApplication&) = delete;

  platform::Application& Application() { return application_; }
  FakePrompts& User() { return user_; }

 private:
  QTemporaryDir settings_;
  platform::Application application_;
  FakePrompts user_;
};

}  // namespace testsupport
