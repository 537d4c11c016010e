// The completion message and the overwrite confirmation: their texts, titles, buttons and icons,
// and that an ending program shows neither.
#include <QTest>
#include <QWidget>

#include <memory>

#include "platform/Messages.h"
#include "tests/support/TestApplication.h"

using platform::MessageButton;
using platform::MessageIcon;

// Calls the two message functions and inspects the boxes that the test application records instead
// of showing them. Answers are queued before the call, because the function needs one before it
// can return. The application is rebuilt for every test, so titles, recorded boxes and the
// terminated state do not carry over.
class MessagesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { app_ = std::make_unique<testsupport::TestApplication>(); }
  void cleanup() { app_.reset(); }

  void completionMessage();
  void confirmOverwrite_data();
  void confirmOverwrite();
  void nothingShownOnceTerminated();

 private:
  std::unique_ptr<testsupport::TestApplication> app_;
};

void MessagesTest::completionMessage() {
  QWidget window;
  // ShowMessage takes neither an owner nor a title, so both are expected to come from the
  // application set up here.
  app_->Application().SetMainWindow(&window);
  app_->Application().SetTitle("uniqline");
  platform::ShowMessage("OK!");

  const auto& boxes = app_->User().Boxes();
  // Checked before indexing, and also proves that one call shows one box.
  QCOMPARE(boxes.size(), 1u);
  QCOMPARE(boxes[0].text, QString("OK!"));
  QCOMPARE(boxes[0].title, QString("uniqline"));
  QCOMPARE(boxes[0].icon, MessageIcon::None);
  QCOMPARE(boxes[0].buttons, std::vector<MessageButton>{MessageButton::Ok});
  QCOMPARE(boxes[0].owner, &window);
}

void MessagesTest::confirmOverwrite_data() {
  QTest::addColumn<MessageButton>("answer");
  QTest::addColumn<bool>("proceed");
  // Only Ok lets the caller go on to replace the file.
  QTest::newRow("ok") << MessageButton::Ok << true;
  QTest::newRow("cancel") << MessageButton::Cancel << false;
}

void MessagesTest::confirmOverwrite() {
  QFETCH(MessageButton, answer);
  QFETCH(bool, proceed);
  QWidget owner;
  app_->User().AnswerMessageBox(answer);
  QCOMPARE(platform::ConfirmOverwrite(&owner), proceed);

  const auto& boxes = app_->User().Boxes();
  QCOMPARE(boxes.size(), 1u);
  // The trailing space is part of the expected text, as it is in the title.
  QCOMPARE(boxes[0].text, QString("目标文件已存在,确定替换原来的吗? "));
  QCOMPARE(boxes[0].title, QString("操作提示 "));
  QCOMPARE(boxes[0].icon, MessageIcon::None);
  QCOMPARE(boxes[0].buttons,
           (std::vector<MessageButton>{MessageButton::Ok, MessageButton::Cancel}));
  QCOMPARE(boxes[0].defaultButton, MessageButton::Ok);
  QCOMPARE(boxes[0].owner, &owner);
}

void MessagesTest::nothingShownOnceTerminated() {
  // Has to precede both calls, since it is the ended state that silences them.
  app_->Application().Terminate();
  platform::ShowMessage("OK");
  // With no box to answer, the result is false, so an ending program does not go on to overwrite a
  // file.
  QVERIFY(!platform::ConfirmOverwrite(nullptr));
  QVERIFY(app_->User().Boxes().empty());
}

QTEST_MAIN(MessagesTest)
#include "MessagesTest.moc"
