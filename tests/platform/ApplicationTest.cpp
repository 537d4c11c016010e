// The application object: its title, the default error box and the throttled hand-over of
// events to Qt's loop.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <new>
#include <stdexcept>

#include "tests/support/TestApplication.h"

using platform::MessageButton;
using platform::MessageIcon;

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot ending in _data is not a test itself: it fills the table for the slot it is named
// after, which then runs once per row.
class ApplicationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before every test and every data row, so box counts start from a new application each
  // time.
  void init() { app_ = std::make_unique<testsupport::TestApplication>(); }
  // Destroys the application before the next init builds one; assigning over it there would have
  // two alive at once.
  void cleanup() { app_.reset(); }

  void errorBoxText_data();
  void errorBoxText();
  void failingHandler_data();
  void failingHandler();
  void handlerThatSucceeds();
  void title();
  void processMessagesThrottles();
  void noBoxOnceTerminated();

 private:
  std::unique_ptr<testsupport::TestApplication> app_;
};

// The rows fit one rule: a stop is added when the last character's code is above that of '.',
// 0x2E. So '/' at 0x2F gets one, while '-' at 0x2D, '!' and the space do not.
void ApplicationTest::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << "Cannot open file /tmp/a.txt"
                          << "Cannot open file /tmp/a.txt.";
  QTest::newRow("digit") << "Error 5"
                         << "Error 5.";
  QTest::newRow("slash sorts above the stop") << "Folder /tmp/"
                                              << "Folder /tmp/.";
  QTest::newRow("full stop") << "Done."
                             << "Done.";
  QTest::newRow("exclamation mark") << "Stop!"
                                    << "Stop!";
  QTest::newRow("hyphen") << "a -"
                          << "a -";
  QTest::newRow("space") << "trailing "
                         << "trailing ";
  // The last character is far above 0x2E, so it gets the ASCII stop too.
  QTest::newRow("chinese") << "文件错误"
                           << "文件错误.";
  QTest::newRow("empty") << ""
                         << "";
}

void ApplicationTest::errorBoxText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(platform::ErrorBoxText(message), shown);
}

// The kind number picks which throw the handler in failingHandler reaches.
void ApplicationTest::failingHandler_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("shown");
  QTest::newRow("runtime error") << 0 << "Cannot open file /x/y.";
  QTest::newRow("out of memory") << 1 << "Out of memory.";
  // An int has no what() to show, so a fixed text is expected.
  QTest::newRow("not an exception class") << 2 << "Unknown failure.";
}

void ApplicationTest::failingHandler() {
  QFETCH(int, kind);
  QFETCH(QString, shown);
  app_->Application().SetTitle("Linesift");
  bool ranToEnd = false;
  app_->Application().HandleEvent([&] {
    if (kind == 0) throw std::runtime_error("Cannot open file /x/y");
    if (kind == 1) throw std::bad_alloc();
    if (kind == 2) throw 42;
    ranToEnd = true;
  });

  QVERIFY(!ranToEnd);
  const auto& boxes = app_->User().Boxes();
  // QCOMPARE leaves the test function on a mismatch, so boxes[0] is read only when it exists.
  QCOMPARE(boxes.size(), 1u);
  QCOMPARE(boxes[0].text, shown);
  QCOMPARE(boxes[0].title, QString("Linesift"));
  QCOMPARE(boxes[0].icon, MessageIcon::Error);
  QCOMPARE(boxes[0].buttons, std::vector<MessageButton>{MessageButton::Ok});

  // The next handler runs as usual.
  bool next = false;
  app_->Application().HandleEvent([&] { next = true; });
  QVERIFY(next);
  QCOMPARE(boxes.size(), 1u);
}

void ApplicationTest::handlerThatSucceeds() {
  int calls = 0;
  app_->Application().HandleEvent([&] { ++calls; });
  QCOMPARE(calls, 1);
  QVERIFY(app_->User().Boxes().empty());
}

void ApplicationTest::title() {
  QCOMPARE(app_->Application().Title(), QString("ApplicationTest"));
  app_->Application().SetTitle("Linesift");
  QCOMPARE(app_->Application().Title(), QString("Linesift"));
}

void ApplicationTest::processMessagesThrottles() {
  platform::Application& application = app_->Application();
  int delivered = 0;
  // A zero timer fires only when the event loop is served, so delivered tells whether a call
  // reached the loop.
  const auto post = [&] { QTimer::singleShot(0, this, [&] { ++delivered; }); };

  // The first call of a run serves the loop at once.
  post();
  application.ProcessMessages();
  QCOMPARE(delivered, 1);

  // Right after, a call is only a counter check.
  post();
  // The timer stays pending here, and ProcessMessagesNow then delivers it.
  application.ProcessMessages();
  QCOMPARE(delivered, 1);
  application.ProcessMessagesNow();
  QCOMPARE(delivered, 2);

  // Called on and on, it serves the loop again once time has passed.
  post();
  // Bounds the wait at five seconds: a throttle that never reopens ends in a failed compare
  // instead of a hang.
  QElapsedTimer guard;
  guard.start();
  while (delivered < 3 && guard.elapsed() < 5000) application.ProcessMessages();
  QCOMPARE(delivered, 3);
}

// The exception must still be caught after Terminate, only without a box; one that escaped
// HandleEvent would fail the test.
void ApplicationTest::noBoxOnceTerminated() {
  app_->Application().Terminate();
  QVERIFY(app_->Application().Terminated());
  app_->Application().HandleEvent([] { throw std::runtime_error("late failure"); });
  QVERIFY(app_->User().Boxes().empty());
}

QTEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
