// The tab set asks before it moves: the handler sees the old selection, and the selection moves
// only when the handler returns normally and allows it.
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>
#include <vector>

#include "platform/TabSet.h"
#include "tests/support/TestApplication.h"

// Puts a real tab set on screen and moves it by mouse, keys, wheel and code, recording each
// question the handler gets. User input must ask first and move afterwards, while a selection set
// in code moves without asking. Tests for refusal and failure replace the recording handler with
// their own.
class TabSetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();
  void handlerRunsBeforeTheSelectionMoves();
  void failingHandlerKeepsTheSelection();
  void refusedChangeKeepsTheSelection();
  void selectedTabCallsNothing();
  void arrowKeysAskToo();
  void wheelDoesNotMove();
  void selectionInCodeCallsNothing();

 private:
  void Click(int tab);

  testsupport::TestApplication app_;
  platform::TabSet* tabs_ = nullptr;
  struct Call {
    QObject* sender;
    int newTab;
    // Taken during the call, because afterwards the selection has already moved and the order
    // could no longer be seen.
    int selectedDuringCall;
  };
  std::vector<Call> calls_;
};

void TabSetTest::init() {
  tabs_ = new platform::TabSet(nullptr);
  for (const char* caption : {"one", "two", "three"}) tabs_->addTab(caption);
  tabs_->SetTabIndex(0);
  tabs_->resize(300, 21);
  tabs_->show();
  QVERIFY(QTest::qWaitForWindowExposed(tabs_));
  calls_.clear();
  // Installed last, so nothing done while setting up is recorded. It leaves the flag untouched,
  // which lets the change go ahead.
  tabs_->SetOnChange([this](QObject* sender, int newTab, bool&) {
    calls_.push_back({sender, newTab, tabs_->TabIndex()});
  });
}

void TabSetTest::cleanup() {
  delete tabs_;
}

void TabSetTest::Click(int tab) {
  QTest::mouseClick(tabs_, Qt::LeftButton, {}, tabs_->tabRect(tab).center());
}

void TabSetTest::handlerRunsBeforeTheSelectionMoves() {
  Click(2);
  QCOMPARE(calls_.size(), size_t(1));
  QCOMPARE(calls_[0].sender, tabs_);
  QCOMPARE(calls_[0].newTab, 2);
  // Tab 0 is still selected while the handler is told about tab 2.
  QCOMPARE(calls_[0].selectedDuringCall, 0);
  QCOMPARE(tabs_->TabIndex(), 2);
}

void TabSetTest::failingHandlerKeepsTheSelection() {
  tabs_->SetOnChange([](QObject*, int, bool&) { throw std::runtime_error("No view"); });
  Click(1);
  QCOMPARE(tabs_->TabIndex(), 0);
  // The exception is reported to the user with a full stop added, and does not escape from the
  // click.
  QCOMPARE(app_.User().BoxTexts(), QStringList{"No view."});
}

void TabSetTest::refusedChangeKeepsTheSelection() {
  tabs_->SetOnChange([](QObject*, int, bool& allowChange) { allowChange = false; });
  Click(1);
  QCOMPARE(tabs_->TabIndex(), 0);
}

void TabSetTest::selectedTabCallsNothing() {
  Click(0);
  QVERIFY(calls_.empty());
}

void TabSetTest::arrowKeysAskToo() {
  tabs_->setFocus();
  QTest::keyClick(tabs_, Qt::Key_Right);
  QTest::keyClick(tabs_, Qt::Key_Left);
  QTest::keyClick(tabs_, Qt::Key_Left);  // already at the first tab: nothing to ask
  // Three key presses but two questions: 0 to 1, then 1 to 0, and the last Left has nowhere to go.
  QCOMPARE(calls_.size(), size_t(2));
  QCOMPARE(calls_[0].newTab, 1);
  QCOMPARE(calls_[1].newTab, 0);
  QCOMPARE(tabs_->TabIndex(), 0);
}

void TabSetTest::wheelDoesNotMove() {
  // A delta of -120 is one notch downwards, which a plain QTabBar may take as a move to the next
  // tab.
  QWheelEvent wheel(tabs_->tabRect(0).center(), tabs_->mapToGlobal(tabs_->tabRect(0).center()),
                    QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(tabs_, &wheel);
  QCOMPARE(tabs_->TabIndex(), 0);
  QVERIFY(calls_.empty());
}

void TabSetTest::selectionInCodeCallsNothing() {
  // From 0 to 2 is a real change, so the empty record shows that code is not asked, not that
  // nothing moved.
  tabs_->SetTabIndex(2);
  QCOMPARE(tabs_->TabIndex(), 2);
  QVERIFY(calls_.empty());
}

QTEST_MAIN(TabSetTest)
#include "TabSetTest.moc"
