// Pagewell's formatting commands on a real page: each button, list and popup choice changes the
// selection as its editing command does; link and picture go through the address dialog; the
// colour popup opens below its button; commands reach the page whichever view is in front.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/ColourPopupMenu.h"
#include "platform/ToolBar.h"
#include "tests/editor/PagewellWindow.h"
#include "tests/editor/WebEngineTestMain.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestApplication.h"

using namespace pagewelltest;

// Presses the toolbar's buttons, lists and colour popup in a shown window and compares the page's
// HTML after each. A test usually selects the whole body first, because the commands act on the
// selection. Dialogs are answered by a driver that is prepared before the click that opens them.
// The window, its lists and the checked colour carry over from test to test, so tests that change
// them put them back. The last test uses a second window without a page and leaves error messages
// recorded.
class PagewellFormattingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void buttonsFormatTheSelection_data();
  void buttonsFormatTheSelection();
  void listsSendTheirText();
  void colourFromThePopup();
  void popupOpensBelowTheButtonForEveryMouseButton_data();
  void popupOpensBelowTheButtonForEveryMouseButton();
  void popupFollowsTheButtonWhenTheToolbarWraps();
  void linkFromTheDialog();
  void pictureChosenAsAFile();
  void cancelledDialogsChangeNothing_data();
  void cancelledDialogsChangeNothing();
  void commandWithTheSourceViewInFrontChangesThePage();
  void failingCommandIsReported();

 private:
  QString Body() { return window_->wb->Document().Body().InnerHTML(); }
  // Sets the page to `body` with all of it selected.
  void SelectPage(const QString& body);
  QAction* Action(const QString& name) { return window_->ActionList->findChild<QAction*>(name); }
  // Answers the next address dialog: types the address and presses OK, or presses Cancel.
  void AnswerAddress(testsupport::ModalDriver& driver, const QString& address, bool ok);

  // Outlives the window, because members are destroyed in reverse order of declaration.
  testsupport::TestApplication app_;
  std::unique_ptr<TfrmPagewell> window_;
};

void PagewellFormattingTest::initTestCase() {
  window_ = NewPagewell();
  app_.Application().SetMainWindow(window_.get());
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void PagewellFormattingTest::init() {
  // A test may end with the source view in front, so the page's tab is brought back; it is not
  // clicked when it is already there.
  if (window_->TabSet1->TabIndex() != 0) ClickTab(*window_, 0);
  window_->pmC->hide();
  // Messages are kept over the whole run, so an unexpected one from the previous test shows up
  // here.
  QCOMPARE(app_.User().BoxTexts(), QStringList());
}

void PagewellFormattingTest::SelectPage(const QString& body) {
  window_->wb->Document().Body().SetInnerHTML(body);
  PageScript(*window_->wb,
             "const range = document.createRange();\n"
             "range.selectNodeContents(document.body);\n"
             "getSelection().removeAllRanges();\n"
             "getSelection().addRange(range);");
}

void PagewellFormattingTest::AnswerAddress(testsupport::ModalDriver& driver, const QString& address,
                                           bool ok) {
  // The address is captured by value: the lambda runs when the dialog opens, after the caller's
  // temporary string is gone.
  driver.Then([address, ok](QWidget* modal) {
    auto* field = modal->findChild<QLineEdit*>("address");
    QVERIFY(field);
    // A new dialog starts empty and does not bring back an address typed earlier.
    QCOMPARE(field->text(), QString());
    // Button texts can hold '&' as the shortcut marker, so it is removed before comparing. text()
    // returns a copy, and the button itself keeps its marker.
    const auto button = [modal](const QString& text) -> QPushButton* {
      for (QPushButton* candidate : modal->findChildren<QPushButton*>())
        if (candidate->text().remove('&') == text) return candidate;
      return nullptr;
    };
    // OK wants an address; blanks alone are none.
    QVERIFY(!button("OK")->isEnabled());
    field->setText("  ");
    QVERIFY(!button("OK")->isEnabled());
    field->setText(address);
    QTest::mouseClick(button(ok ? "OK" : "Cancel"), Qt::LeftButton);
  });
}

void PagewellFormattingTest::buttonsFormatTheSelection_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("formatted");
  QTest::newRow("bold") << "ToolButton2"
                        << "abc"
                        << "<b>abc</b>";
  // The same button on bold text takes the bold away, so the command works as a switch.
  QTest::newRow("bold again") << "ToolButton2"
                              << "<b>abc</b>"
                              << "abc";
  QTest::newRow("italic") << "ToolButton3"
                          << "abc"
                          << "<i>abc</i>";
  QTest::newRow("underline") << "ToolButton4"
                             << "abc"
                             << "<u>abc</u>";
  QTest::newRow("centre") << "ToolButton8"
                          << "abc"
                          << "<div style=\"text-align: center;\">abc</div>";
  QTest::newRow("right") << "ToolButton9"
                         << "abc"
                         << "<div style=\"text-align: right;\">abc</div>";
  // Left is where text starts, so only centred or right-aligned text shows the command.
  QTest::newRow("left") << "ToolButton7"
                        << "<div style=\"text-align: center;\">abc</div>"
                        << "<div style=\"text-align: left;\">abc</div>";
}

void PagewellFormattingTest::buttonsFormatTheSelection() {
  QFETCH(QString, button);
  QFETCH(QString, page);
  QFETCH(QString, formatted);
  SelectPage(page);
  // A real click on the button also tests the link from button to action, which triggering the
  // action would bypass.
  QTest::mouseClick(window_->ToolBar1->findChild<QToolButton*>(button), Qt::LeftButton);
  QCOMPARE(Body(), formatted);
  QCOMPARE(app_.User().BoxTexts(), QStringList());
}

void PagewellFormattingTest::listsSendTheirText() {
  SelectPage("abc");
  window_->cbFSize->setFocus();
  // The key changes the choice as a user would, so the list emits its own signal. It moves from
  // size 3 to size 4.
  QTest::keyClick(window_->cbFSize, Qt::Key_Down);
  QCOMPARE(window_->cbFSize->currentText(), QString("4"));
  QCOMPARE(Body(), QString("<font size=\"4\">abc</font>"));
  // The focus stays in the list after a choice.
  QCOMPARE(window_->focusWidget(), window_->cbFSize);

  const int face = window_->cbFName->findText("DejaVu Sans");
  // findText gives -1 for a missing entry, so this fails clearly when the font is not installed.
  QVERIFY(face >= 0);
  window_->cbFName->setCurrentIndex(face);
  // Changing the index from code does not emit activated, so the command would not be sent without
  // this line.
  emit window_->cbFName->activated(face);
  // The face joins the font element that holds the size, which shows that the selection survived
  // the first choice.
  QCOMPARE(Body(), QString("<font size=\"4\" face=\"DejaVu Sans\">abc</font>"));
  // Puts the size list back to entry 2, size 3, for later tests. No activated signal follows, so
  // the page is not touched.
  window_->cbFSize->setCurrentIndex(2);
}

void PagewellFormattingTest::colourFromThePopup() {
  SelectPage("abc");
  QTest::mouseClick(window_->ToolButton5, Qt::LeftButton);
  QTRY_VERIFY(window_->pmC->isVisible());
  // Menu entries are not widgets, so the click goes to the menu at the centre of the entry's
  // rectangle.
  QTest::mouseClick(
      window_->pmC, Qt::LeftButton, {},
      window_->pmC->actionGeometry(window_->pmC->findChild<QAction*>("Red")).center());
  QTRY_VERIFY(!window_->pmC->isVisible());
  // The colour is a reference with red in the lowest byte: 255 is 0x0000FF, and the page gets
  // "#ff0000".
  QCOMPARE(window_->pmC->SelectedColour(), 255);
  QCOMPARE(Body(), QString("<font color=\"#ff0000\">abc</font>"));

  // The checked colour chosen again is sent again.
  SelectPage("xyz");
  window_->pmC->findChild<QAction*>("Red")->trigger();
  QCOMPARE(Body(), QString("<font color=\"#ff0000\">xyz</font>"));
  // Red would otherwise stay the checked colour in later tests.
  window_->pmC->findChild<QAction*>("Black")->trigger();
}

void PagewellFormattingTest::popupOpensBelowTheButtonForEveryMouseButton_data() {
  QTest::addColumn<Qt::MouseButton>("mouseButton");
  QTest::newRow("left") << Qt::LeftButton;
  QTest::newRow("right") << Qt::RightButton;
  QTest::newRow("middle") << Qt::MiddleButton;
}

void PagewellFormattingTest::popupOpensBelowTheButtonForEveryMouseButton() {
  QFETCH(Qt::MouseButton, mouseButton);
  SelectPage("abc");
  QTest::mouseClick(window_->ToolButton5, mouseButton);
  QTRY_VERIFY(window_->pmC->isVisible());
  // The button's corner is at (262, 2) in the toolbar and it is 22 pixels high, so the popup's top
  // left corner belongs at (262, 24).
  QCOMPARE(window_->pmC->pos(), window_->ToolBar1->mapToGlobal(QPoint(262, 2 + 22)));
  // Opening the popup sends nothing.
  QCOMPARE(Body(), QString("abc"));
  QTest::keyClick(window_->pmC, Qt::Key_Escape);
  QTRY_VERIFY(!window_->pmC->isVisible());
  QCOMPARE(Body(), QString("abc"));
}

void PagewellFormattingTest::popupFollowsTheButtonWhenTheToolbarWraps() {
  // 250 pixels wide, the underline button starts the second row and the colour button follows.
  window_->resize(250, 400);
  // The layout changes after the resize with a delay, so the new position is awaited before the
  // click.
  QTRY_COMPARE(window_->ToolButton5->pos(), QPoint(23, 24));
  QTest::mouseClick(window_->ToolButton5, Qt::LeftButton);
  QTRY_VERIFY(window_->pmC->isVisible());
  // In the second row the button's top is at 24, so the popup opens at 24 + 22 = 46.
  QCOMPARE(window_->pmC->pos(), window_->ToolBar1->mapToGlobal(QPoint(23, 24 + 22)));
  QTest::keyClick(window_->pmC, Qt::Key_Escape);
  QTRY_VERIFY(!window_->pmC->isVisible());
  // The popup tests expect the button at (262, 2), so the size is restored and the new layout
  // awaited.
  window_->resize(862, 466);
  QTRY_COMPARE(window_->ToolButton5->pos(), QPoint(262, 2));
}

void PagewellFormattingTest::linkFromTheDialog() {
  SelectPage("abc");
  testsupport::ModalDriver driver;
  AnswerAddress(driver, "http://www.example.com/page.html", true);
  QTest::mouseClick(window_->ToolButton12, Qt::LeftButton);
  QVERIFY(driver.Done());
  QCOMPARE(Body(), QString("<a href=\"http://www.example.com/page.html\">abc</a>"));
}

void PagewellFormattingTest::pictureChosenAsAFile() {
  SelectPage("abc");
  // The answer has to be ready before the browse button asks for a file.
  app_.User().AnswerFileDialog("/tmp/图片 1.png");
  testsupport::ModalDriver driver;
  driver.Then([](QWidget* modal) {
    QTest::mouseClick(modal->findChild<QPushButton*>("browse"), Qt::LeftButton);
    auto* field = modal->findChild<QLineEdit*>("address");
    // Readable, as the user named the file.
    QCOMPARE(field->text(), QString("file:///tmp/图片 1.png"));
    // Accepts the dialog directly. The OK button and its enabled state are tested with the link
    // dialog.
    static_cast<QDialog*>(modal)->accept();
  });
  QTest::mouseClick(window_->ToolButton13, Qt::LeftButton);
  QVERIFY(driver.Done());
  // The newest request is the one made by the browse button just now.
  const platform::FileDialogRequest& asked = app_.User().Dialogs().back();
  QVERIFY(asked.fileMustExist);
  QVERIFY(asked.nameFilter.contains("*.png"));
  // The space and the Chinese characters stay as they are in the page, without percent-encoding.
  QCOMPARE(Body(), QString("<img src=\"file:///tmp/图片 1.png\">"));
}

void PagewellFormattingTest::cancelledDialogsChangeNothing_data() {
  QTest::addColumn<QString>("button");
  QTest::newRow("link") << "ToolButton12";
  QTest::newRow("picture") << "ToolButton13";
}

void PagewellFormattingTest::cancelledDialogsChangeNothing() {
  QFETCH(QString, button);
  SelectPage("<p>abc</p>");
  testsupport::ModalDriver driver;
  // An address is typed before Cancel is pressed, so a dialog that passed its text on regardless
  // would change the page.
  AnswerAddress(driver, "http://typed.example/", false);
  QTest::mouseClick(window_->ToolBar1->findChild<QToolButton*>(button), Qt::LeftButton);
  // The page is also unchanged when no dialog opens, so this shows that one was really cancelled.
  QVERIFY(driver.Done());
  QCOMPARE(Body(), QString("<p>abc</p>"));
  QCOMPARE(app_.User().BoxTexts(), QStringList());
}

void PagewellFormattingTest::commandWithTheSourceViewInFrontChangesThePage() {
  SelectPage("abc");
  ClickTab(*window_, 1);
  QCOMPARE(window_->memHTML->toPlainText(), SourceOf("abc"));
  Action("acItalic")->trigger();
  QCOMPARE(FrontPanel(*window_), QString("pnl01"));
  // The source text is a snapshot: the command changes the page at once but not the text in front.
  QCOMPARE(window_->memHTML->toPlainText(), SourceOf("abc"));
  QCOMPARE(Body(), QString("<i>abc</i>"));
  // Leaving the source view and coming back fills it from the page again, and now the italic text
  // shows.
  ClickTab(*window_, 2);
  ClickTab(*window_, 1);
  QCOMPARE(window_->memHTML->toPlainText(), SourceOf("<i>abc</i>"));
}

// Leaves two messages in the shared record, which init() would reject before a following test, so
// this one has to run last.
void PagewellFormattingTest::failingCommandIsReported() {
  // Never shown, so start-up has loaded no page: every command fails at the document.
  const auto unloaded = NewPagewell();
  unloaded->acUnderline->trigger();
  // The popup has its own path to the page, so its failure is checked apart from that of the
  // action.
  unloaded->pmC->findChild<QAction*>("Green")->trigger();
  QCOMPARE(app_.User().BoxTexts(),
           QStringList({"The browser holds no document.", "The browser holds no document."}));
  QCOMPARE(app_.User().Boxes().back().icon, platform::MessageIcon::Error);
  // The popup keeps the new choice although sending it failed.
  QCOMPARE(unloaded->pmC->SelectedColour(), 0x008000);
}

WEBENGINE_TEST_MAIN(PagewellFormattingTest)
#include "PagewellFormattingTest.moc"
