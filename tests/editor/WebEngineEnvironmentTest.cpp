// The engine's sandbox and GPU are turned off only for root or a test run, and the flags a user
// already gave the engine are kept.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

#include "editor/WebEngineEnvironment.h"

namespace {

class WebEngineEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(WebEngineEnvironment, TestRunTurnsSandboxAndGpuOff) {
  pagewell::PrepareWebEngine(true);
  EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu");
}

TEST_F(WebEngineEnvironment, ProgramRunDependsOnBeingRoot) {
  pagewell::PrepareWebEngine(false);
  const bool root = geteuid() == 0;
  EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), root);
  EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"), root);
}

TEST_F(WebEngineEnvironment, KeepsGivenFlagsAndAddsGpuOffOnce) {
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--lang=zh-CN");
  pagewell::PrepareWebEngine(true);
  pagewell::PrepareWebEngine(true);
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--lang=zh-CN --disable-gpu");
}

}  // namespace
