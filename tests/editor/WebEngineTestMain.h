// The main function of a Qt Test program that starts the browser engine. Tests always run on a
// virtual display, where the engine needs its sandbox and GPU off.
#pragma once

#include <QApplication>
#include <QTest>

#include "editor/WebEngineEnvironment.h"

#define WEBENGINE_TEST_MAIN(TestClass)      \
  int main(int argc, char** argv) {         \
    pagewell::PrepareWebEngine(true);       \
    QApplication application(argc, argv);   \
    TestClass test;                         \
    return QTest::qExec(&test, argc, argv); \
  }
