// The application object of one window test, attached to the test's QApplication, with the fake
// user installed for its lifetime.
#pragma once

#include "platform/Application.h"
#include "tests/support/FakePrompts.h"

namespace testsupport {

class TestApplication {
 public:
  TestApplication() { application_.SetPrompts(&user_); }
  ~TestApplication() { application_.SetPrompts(nullptr); }
  TestApplication(const TestApplication&) = delete;
  TestApplication& operator=(const TestApplication&) = delete;

  platform::Application& Application() { return application_; }
  FakePrompts& User() { return user_; }

 private:
  platform::Application application_;
  FakePrompts user_;
};

}  // namespace testsupport
