// Pagewell's editing view beyond the toolbar: the context menu and its keys, each command
// changing the page as named and undo taking it back, the table dialog, pastes cleaned of
// scripts and office-suite markup, and the toolbar following the caret.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QToolButton>

#include "platform/ToolBar.h"
#include "tests/editor/PagewellWindow.h"
#include "tests/editor/WebEngineTestMain.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestApplication.h"

using namespace pagewelltest;

namespace {

// What office suites put on the clipboard, around what the user copied.
const QString kOfficeHtml =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head>"
    "<style>p.MsoNormal { mso-style-parent: \"\"; }</style>"
    "<!--[if gte mso 9]><xml><o:OfficeDocumentSettings/></xml><![endif]--></head><body>"
    "<!--StartFragment--><p class=\"MsoNormal\" style=\"mso-margin-top-alt: auto; color: red\" "
    "onclick=\"alert(1)\">Hello<o:p></o:p></p><script>alert(2)</script>"
    "<a href=\"javascript:alert(3)\" onmouseover=\"steal()\">link</a>"
    "<img src=\"x.png\" onerror=\"steal()\"><!--EndFragment--></body></html>";

}  // namespace

// Drives one shown window through its actions, keys and mouse, and reads the result back from the
// live page. Most tests set the body and select all of it, run a command, compare the HTML and
// then undo. All tests share the same window and clipboard, so each sets up the page it needs, and
// init() closes a menu left open. Results of key presses, clicks and clipboard transfers are
// polled, while the effect of a triggered editing action is mostly compared at once.
class PagewellEditingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void menuHoldsTheCommandsInOrder();
  void rightClickOpensTheMenu();
  void commandsChangeThePageAndUndoTakesItBack_data();
  void commandsChangeThePageAndUndoTakesItBack();
  void undoAndRedoCoverTheToolbar();
  void tableOfTheChosenSize();
  void cancelledTableDialogChangesNothing();
  void cutCopyPasteAndSelectAll();
  void pastedHtmlIsCleaned_data();
  void pastedHtmlIsCleaned();
  void toolbarFollowsTheCaret();

 private:
  QString Body() { return window_->wb->Document().Body().InnerHTML(); }
  // Text without markup, for checks where the exact HTML of a paste does not matter.
  QString Text() { return PageScript(*window_->wb, "return document.body.textContent;"); }
  // Sets the page to `body` with all of it selected.
  void SelectPage(const QString& body);
  // Looks the action up by object name. An unknown name gives null, which the callers use without
  // checking.
  QAction* Action(const QString& name) { return window_->ActionList->findChild<QAction*>(name); }
  // The web view hands its input to an inner widget, its focus proxy, so simulated keys and clicks
  // have to be sent there.
  QWidget* View() { return window_->wb->focusProxy(); }
  // The centre of the first occurrence of `text` in the page, in the view's pixels.
  QPoint PointOf(const QString& text);

  // Declared before the window so that it is destroyed after it; members go in reverse order.
  testsupport::TestApplication app_;
  std::unique_ptr<TfrmPagewell> window_;
};

void PagewellEditingTest::initTestCase() {
  window_ = NewPagewell();
  app_.Application().SetMainWindow(window_.get());
  window_->show();
  // Clicks and caret positions need a laid-out page in a visible window, so the tests wait until
  // it is exposed.
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  window_->wb->setFocus();
}

// Runs before every test function and every data row, so a message box raised by one row fails the
// start of the next.
void PagewellEditingTest::init() {
  QCOMPARE(app_.User().BoxTexts(), QStringList());
  window_->pmEdit->hide();
}

// Replaces the body first and then selects its contents, because the range has to be built on the
// new nodes. Commands then act on the whole page.
void PagewellEditingTest::SelectPage(const QString& body) {
  window_->wb->Document().Body().SetInnerHTML(body);
  PageScript(*window_->wb,
             "const range = document.createRange();\n"
             "range.selectNodeContents(document.body);\n"
             "getSelection().removeAllRanges();\n"
             "getSelection().addRange(range);");
}

// Walks the text nodes and returns the middle of the first match's box. The text must lie within
// one node: a phrase split by markup, such as half in bold, is not found. ScriptLiteral turns the
// text into a script literal, and arg() puts it in both places marked %1.
QPoint PagewellEditingTest::PointOf(const QString& text) {
  const QStringList xy =
      PageScript(*window_->wb,
                 QString("const walker = document.createTreeWalker(document.body, "
                         "NodeFilter.SHOW_TEXT);\n"
                         "while (walker.nextNode()) {\n"
                         "  const at = walker.currentNode.data.indexOf(%1);\n"
                         "  if (at < 0) continue;\n"
                         "  const range = document.createRange();\n"
                         "  range.setStart(walker.currentNode, at);\n"
                         "  range.setEnd(walker.currentNode, at + %1.length);\n"
                         "  const box = range.getBoundingClientRect();\n"
                         "  return (box.left + box.width / 2) + ',' + (box.top + box.height / 2);\n"
                         "}")
                     .arg(pagewell::ScriptLiteral(text)))
          .split(',');
  // value() gives an empty string for a part that is not there, so a lacking coordinate becomes 0
  // instead of an access past the end of the list.
  return QPointF(xy.value(0).toDouble(), xy.value(1).toDouble()).toPoint();
}

void PagewellEditingTest::menuHoldsTheCommandsInOrder() {
  QStringList shown;
  // Separators have no text to compare, so each is shown as "-", which also pins the grouping of
  // the menu.
  for (const QAction* action : window_->pmEdit->actions())
    shown << (action->isSeparator() ? QString("-") : action->text());
  QCOMPARE(
      shown,
      QStringList(
          {"撤销",         "重做",     "-",      "剪切",      "复制",       "粘贴", "粘贴为纯文本",
           "全选",         "-",        "标题 1", "标题 2",    "标题 3",     "正文", "-",
           "项目符号列表", "编号列表", "-",      "插入表格…", "插入水平线", "-",    "清除格式"}));
  QCOMPARE(Action("acUndo")->shortcut(), QKeySequence("Ctrl+Z"));
  QCOMPARE(Action("acRedo")->shortcut(), QKeySequence("Ctrl+Y"));
  QCOMPARE(Action("acPastePlain")->shortcut(), QKeySequence("Ctrl+Shift+V"));
}

void PagewellEditingTest::rightClickOpensTheMenu() {
  SelectPage("<p>abc</p>");
  // The click lands on the text itself, so the menu opens over page content that is also selected.
  QTest::mouseClick(View(), Qt::RightButton, {}, PointOf("abc"));
  QTRY_VERIFY(window_->pmEdit->isVisible());
  // The key goes to the menu, which has to close without passing anything on to the page.
  QTest::keyClick(window_->pmEdit, Qt::Key_Escape);
  QTRY_VERIFY(!window_->pmEdit->isVisible());
  QCOMPARE(Body(), QString("<p>abc</p>"));
}

void PagewellEditingTest::commandsChangeThePageAndUndoTakesItBack_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("changed");
  QTest::newRow("heading 1") << "acHeading1"
                             << "<p>abc</p>"
                             << "<h1>abc</h1>";
  QTest::newRow("heading 2") << "acHeading2"
                             << "<p>abc</p>"
                             << "<h2>abc</h2>";
  QTest::newRow("heading 3") << "acHeading3"
                             << "<p>abc</p>"
                             << "<h3>abc</h3>";
  QTest::newRow("body text") << "acParagraph"
                             << "<h1>abc</h1>"
                             << "<p>abc</p>";
  QTest::newRow("bullets") << "acBulletList"
                           << "abc"
                           << "<ul><li>abc</li></ul>";
  QTest::newRow("numbers") << "acNumberedList"
                           << "abc"
                           << "<ol><li>abc</li></ol>";
  // The whole paragraph is selected, so the rule takes its place instead of being added beside it.
  QTest::newRow("rule") << "acInsertRule"
                        << "<p>abc</p>"
                        << "<hr>";
  QTest::newRow("clear formatting") << "acClearFormat"
                                    << "<p><b><i>abc</i></b></p>"
                                    << "<p>abc</p>";
}

// One undo must restore the starting page exactly and one redo must bring the change back, so each
// command has to form a single step in the history.
void PagewellEditingTest::commandsChangeThePageAndUndoTakesItBack() {
  QFETCH(QString, action);
  QFETCH(QString, page);
  QFETCH(QString, changed);
  SelectPage(page);
  Action(action)->trigger();
  QCOMPARE(Body(), changed);
  Action("acUndo")->trigger();
  QCOMPARE(Body(), page);
  Action("acRedo")->trigger();
  QCOMPARE(Body(), changed);
}

void PagewellEditingTest::undoAndRedoCoverTheToolbar() {
  SelectPage("abc");
  QTest::mouseClick(window_->ToolButton2, Qt::LeftButton);
  // setCurrentIndex does not emit activated, which stands for a choice by the user, so the signal
  // is sent by hand. Index 4 is size 5, since the list counts from zero.
  window_->cbFSize->setCurrentIndex(4);
  emit window_->cbFSize->activated(4);
  QCOMPARE(Body(), QString("<b><font size=\"5\">abc</font></b>"));
  // The toolbar may hold the focus after the click and the choice, and the shortcuts below are
  // meant for the page.
  window_->wb->setFocus();
  QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
  // The two toolbar commands are separate steps: the first undo takes back the size and leaves the
  // bold, the second takes back the bold. Each result is awaited before the next key, because keys
  // reach the page with a delay.
  QTRY_COMPARE(Body(), QString("<b>abc</b>"));
  QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_COMPARE(Body(), QString("abc"));
  QTest::keyClick(View(), Qt::Key_Y, Qt::ControlModifier);
  QTRY_COMPARE(Body(), QString("<b>abc</b>"));
}

void PagewellEditingTest::tableOfTheChosenSize() {
  SelectPage("<p>abc</p>");
  // Leaves a caret behind the text, so the table is inserted there and not over a selection.
  PageScript(*window_->wb, "getSelection().collapseToEnd();");
  testsupport::ModalDriver driver;
  // Registered before the action is triggered, because the check right after the trigger expects
  // the dialog to have been answered.
  driver.Then([](QWidget* modal) {
    QCOMPARE(modal->windowTitle(), QString("插入表格"));
    modal->findChild<QSpinBox*>("rows")->setValue(3);
    modal->findChild<QSpinBox*>("columns")->setValue(2);
    static_cast<QDialog*>(modal)->accept();
  });
  Action("acInsertTable")->trigger();
  QVERIFY(driver.Done());
  // Lists the number of cells in each row, so 3 rows of 2 columns read "2,2,2". This checks the
  // size without fixing the table's other markup.
  QCOMPARE(PageScript(*window_->wb,
                      "return Array.from(document.querySelectorAll('tr'),\n"
                      "                  row => row.cells.length).join(',');"),
           QString("2,2,2"));
  Action("acUndo")->trigger();
  QCOMPARE(Body(), QString("<p>abc</p>"));
}

void PagewellEditingTest::cancelledTableDialogChangesNothing() {
  SelectPage("<p>abc</p>");
  testsupport::ModalDriver driver;
  driver.Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  Action("acInsertTable")->trigger();
  // Without this check the test would also pass if no dialog had opened, since the page is
  // unchanged in both cases.
  QVERIFY(driver.Done());
  QCOMPARE(Body(), QString("<p>abc</p>"));
}

void PagewellEditingTest::cutCopyPasteAndSelectAll() {
  // Text left by an earlier test could otherwise satisfy the wait for the copy.
  QApplication::clipboard()->clear();
  SelectPage("<p>abc</p>");
  Action("acCopy")->trigger();
  // The copy reaches the clipboard with a delay. Waiting here keeps the cut, which removes the
  // text, from running before the copy is seen to have worked.
  QTRY_COMPARE(QApplication::clipboard()->text(), QString("abc"));
  Action("acCut")->trigger();
  QTRY_COMPARE(Text(), QString());
  Action("acPaste")->trigger();
  QCOMPARE(Text(), QString("abc"));
  // Collapses the selection to the start of the page, so that the selected text found below can
  // come from the select-all command alone.
  PageScript(*window_->wb, "getSelection().collapse(document.body, 0);");
  Action("acSelectAll")->trigger();
  QCOMPARE(PageScript(*window_->wb, "return getSelection().toString();"), QString("abc"));
}

void PagewellEditingTest::pastedHtmlIsCleaned_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("menu") << "menu";
  QTest::newRow("keys") << "keys";
  QTest::newRow("plain text") << "plain";
}

// The same clipboard content is pasted in three ways. Each must drop scripts, handlers and office
// markup; the two formatted pastes must also keep the harmless formatting, and the plain one must
// keep nothing but text.
void PagewellEditingTest::pastedHtmlIsCleaned() {
  QFETCH(QString, how);
  // The clipboard takes ownership of the data in setMimeData, so it is not deleted here.
  auto* data = new QMimeData;
  data->setHtml(kOfficeHtml);
  // Both formats are offered together, so the plain paste has to pick the text although HTML is
  // present.
  data->setText("Hello link");
  QApplication::clipboard()->setMimeData(data);
  SelectPage("<p>abc</p>");
  if (how == "menu") Action("acPaste")->trigger();
  if (how == "plain") Action("acPastePlain")->trigger();
  if (how == "keys") {
    window_->wb->setFocus();
    QTest::keyClick(View(), Qt::Key_V, Qt::ControlModifier);
  }
  // The page starts with "abc", so "Hello" appears once the paste has arrived, whichever way it
  // was sent.
  QTRY_VERIFY(Text().contains("Hello"));
  const QString body = Body();
  // The comparison ignores case, and a failure prints the whole body to show what was left behind.
  for (const char* left :
       {"script", "alert", "steal", "onclick", "mso", "Mso", "o:p", "<!--", "javascript", "xml"})
    QVERIFY2(!body.contains(left, Qt::CaseInsensitive), qPrintable(body));
  if (how == "plain") {
    QCOMPARE(Text(), QString("Hello link"));
    QVERIFY2(!body.contains("<a") && !body.contains("<img"), qPrintable(body));
  } else {
    // Cleaning must not go too far: the colour stays while its mso neighbour in the same style
    // goes, the link keeps its element but loses its script address, and the picture loses just
    // its handler.
    QVERIFY2(body.contains("color: red") && body.contains("<a>link</a>") &&
                 body.contains("<img src=\"x.png\">"),
             qPrintable(body));
  }
  // Pasting and cleaning together count as one step, so a single undo brings back the replaced
  // paragraph.
  Action("acUndo")->trigger();
  QCOMPARE(Body(), QString("<p>abc</p>"));
}

void PagewellEditingTest::toolbarFollowsTheCaret() {
  // Taken before any caret movement and compared at the end, to show that updating the toolbar
  // does not shift its items.
  QList<QRect> layout;
  for (const QWidget* item : window_->ToolBar1->findChildren<QWidget*>())
    layout << item->geometry();
  window_->wb->Document().Body().SetInnerHTML(
      "<p><b>bold</b> plain <i>slanted</i> <u>lined</u></p><p style=\"text-align: center\">"
      "<font face=\"DejaVu Sans\" size=\"5\">big</font></p>");
  struct Expected {
    const char* word;
    // Null means that none of the listed actions may be checked.
    QAction* pressed;
  };
  const QList<QAction*> shown = {window_->acBold, window_->acItalic, window_->acUnderline,
                                 window_->acACentre, window_->acARight};
  for (const Expected& at :
       {Expected{"bold", window_->acBold}, Expected{"slanted", window_->acItalic},
        Expected{"lined", window_->acUnderline}, Expected{"big", window_->acACentre},
        Expected{"plain", nullptr}}) {
    QTest::mouseClick(View(), Qt::LeftButton, {}, PointOf(at.word));
    // Every listed action is compared at each word, not just the expected one. After "bold", the
    // click on "slanted" must check italic and also clear bold.
    for (QAction* action : shown)
      QTRY_VERIFY2_WITH_TIMEOUT(action->isChecked() == (action == at.pressed),
                                qPrintable(QString(at.word) + ": " + action->objectName()), 3000);
  }
  // The loop ended on "plain", so the caret goes back to the word that has its own font and size.
  QTest::mouseClick(View(), Qt::LeftButton, {}, PointOf("big"));
  QTRY_COMPARE(window_->cbFName->currentText(), QString("DejaVu Sans"));
  QTRY_COMPARE(window_->cbFSize->currentText(), QString("5"));
  // Showing the state sends nothing to the page and moves nothing on the toolbar.
  QCOMPARE(Body().count("<font"), 1);
  // findChildren returns the widgets in the same order as before as long as none was added or
  // removed, so the two lists can be compared item by item.
  QList<QRect> after;
  for (const QWidget* item : window_->ToolBar1->findChildren<QWidget*>()) after << item->geometry();
  QCOMPARE(after, layout);
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// here, after the class.
WEBENGINE_TEST_MAIN(PagewellEditingTest)
#include "PagewellEditingTest.moc"
