// Linesift's window driven through its buttons and memo, with a fake user answering the dialogs
// and reading the boxes: both filters, the de-duplication and the save against small fixtures.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "hashtable/HashTable.h"
#include "linetools/linesift/LinesiftVersion.h"
#include "linetools/linesift/uMail.h"
#include "platform/GlyphButton.h"
#include "platform/Memo.h"
#include "platform/Panel.h"
#include "platform/ReadOnlyEdit.h"
#include "tests/support/FileDrop.h"
#include "tests/support/Files.h"
#include "tests/support/InfoOptions.h"
#include "tests/support/LineToolFixtures.h"
#include "tests/support/LineWindowCases.h"
#include "tests/support/ResourceLimit.h"
#include "tests/support/WindowUnderTest.h"

using platform::MessageButton;
using platform::MessageIcon;
using testsupport::ReadBytes;
using testsupport::ResourceLimit;
using testsupport::SavedForm;
using testsupport::SocketFile;
using testsupport::ValuesOf;
using testsupport::WriteBytes;

// Works the form the way a user does and judges it by what is shown and saved. Qt Test calls init
// and cleanup around each test function and each data row, so no row inherits a window from
// another; a slot ending in _data fills the table that QFETCH reads. The helpers queue an answer
// with the fake user and then click, and a run is over when click() returns. Results are seen
// through SavedResult, which performs a real save and so adds a message box of its own; box checks
// have to allow for that.
class LinesiftWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();

  void layout();
  void filterByFile_data();
  void filterByFile();
  void filterByKeywords_data();
  void filterByKeywords();
  void wrappedKeywordActsAsPieces();
  void deduplicate_data();
  void deduplicate();
  void pathNamingNoFile_data();
  void pathNamingNoFile();
  void progress_data();
  void progress();
  void busyDuringEveryRun_data();
  void busyDuringEveryRun();
  void unreadableFile_data();
  void unreadableFile();
  void nothingToSave_data();
  void nothingToSave();
  void overwrite_data();
  void overwrite();
  void saveFailure_data();
  void saveFailure();
  void outOfMemory();
  void dialogs();
  void closeDuringRun();
  void rememberedKeywords();
  void commandLine();
  void infoOptions_data();
  void infoOptions();
  void drop_data();
  void drop();
  void versionResource_data();
  void versionResource();
  void versionOfApplication();

 private:
  void Open1(const QString& path);
  void Open2(const QString& path);
  void SaveTo(const QString& path);
  QByteArray SavedResult();
  // Presses the button of a run: "filter by file", "filter by keywords" or "de-duplicate".
  void Press(const QString& run);
  QString Fixture(const QString& name, const QByteArray& bytes) {
    return window_->Fixture(name, bytes);
  }
  testsupport::FakePrompts& User() { return window_->User(); }
  QList<bool> SixButtonsEnabled() const;

  // Owns the window. form_ below borrows from it and has to be fetched again whenever the harness
  // replaces the form, as Restart does.
  std::unique_ptr<testsupport::WindowUnderTest<TForm1>> window_;
  TForm1* form_ = nullptr;
};

void LinesiftWindowTest::init() {
  window_ = std::make_unique<testsupport::WindowUnderTest<TForm1>>();
  form_ = window_->Form();
  // A failed check here makes Qt Test skip the test function, so no test works on a window that
  // did not come up.
  QVERIFY(window_->Ready());
}

void LinesiftWindowTest::cleanup() {
  // Cleared before the window goes, so the borrowed pointer never outlives the form it points to.
  form_ = nullptr;
  window_.reset();
}

void LinesiftWindowTest::Open1(const QString& path) {
  // The answer has to be queued before the click: the button's handler asks for the file inside
  // click(), and nothing could answer after it.
  User().AnswerFileDialog(path);
  form_->btnOpen1->click();
}

void LinesiftWindowTest::Open2(const QString& path) {
  User().AnswerFileDialog(path);
  form_->btnOpen2->click();
}

void LinesiftWindowTest::SaveTo(const QString& path) {
  // Answers the file dialog alone. If the target exists, the question about replacing it is left
  // to the fake user's default, unless a test has queued another answer.
  User().AnswerFileDialog(path);
  form_->btnSave->click();
}

// Saves the result to a new file and reads it back.
QByteArray LinesiftWindowTest::SavedResult() {
  const QString path = window_->Path("result.txt");
  // Removing an earlier result avoids the replace question, and keeps a file from a previous call
  // from passing for this one. It may fail harmlessly when there is none.
  QFile::remove(path);
  SaveTo(path);
  User().DropUnusedAnswers();  // a save without a result asks for no file
  // The marker differs from an empty byte array, so a test can tell a refused save from a saved
  // result that holds no lines.
  if (!QFileInfo(path).isFile()) return "(not saved)";
  return ReadBytes(path);
}

// QFAIL returns from this helper, not from the test that called it. The test is marked failed but
// goes on to its next statement.
void LinesiftWindowTest::Press(const QString& run) {
  if (run == "filter by file")
    form_->btnGo1->click();
  else if (run == "filter by keywords")
    form_->btnGo2->click();
  else if (run == "de-duplicate")
    form_->BitBtn1->click();
  else
    QFAIL(qPrintable("no such run: " + run));
}

// The order is fixed but carries no names, so tests compare the list with six equal values: all
// off during a run, all on otherwise.
QList<bool> LinesiftWindowTest::SixButtonsEnabled() const {
  return {form_->btnOpen1->isEnabled(), form_->btnOpen2->isEnabled(), form_->btnGo1->isEnabled(),
          form_->btnGo2->isEnabled(),   form_->BitBtn1->isEnabled(),  form_->btnSave->isEnabled()};
}

void LinesiftWindowTest::layout() {
  QCOMPARE(form_->windowTitle(), QString("Linesift"));
  QCOMPARE(form_->size(), QSize(604, 307));
  // Equal minimum and maximum sizes are what make the window impossible to resize.
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));

  struct Control {
    QWidget* widget;
    QRect geometry;
    QString caption;
    QString hint;
  };
  const QList<Control> controls = {
      {form_->btnOpen1, {496, 14, 96, 25}, "打开文件1", ""},
      {form_->btnGo1, {496, 80, 96, 25}, "过滤文件", "过滤文件"},
      {form_->btnSave, {496, 192, 96, 25}, "保存文件", ""},
      {form_->edtFile1, {16, 16, 473, 21}, "", ""},
      {form_->edtFile2, {16, 48, 473, 21}, "", ""},
      {form_->btnOpen2, {496, 46, 96, 25}, "打开文件2", ""},
      {form_->ProgressBar, {16, 248, 473, 17}, "", ""},
      {form_->mem1, {16, 72, 473, 169}, "", ""},
      {form_->btnGo2, {496, 112, 96, 25}, "过滤关键字", "过滤关键字"},
      {form_->BitBtn1, {496, 144, 97, 25}, "结果去重复", ""},
      {form_->Label1, {184, 280, 209, 13}, "www.corvane.example", ""},
  };
  // Geometry is relative to the parent, so the check that Panel1 is the parent gives the
  // coordinates in the table their meaning.
  for (const Control& control : controls) {
    QCOMPARE(control.widget->parentWidget(), form_->Panel1);
    QCOMPARE(control.widget->geometry(), control.geometry);
    QCOMPARE(control.widget->toolTip(), control.hint);
    // Captions are compared for buttons alone. The label is no QAbstractButton and has its own
    // check after the loop; for the boxes, the bar and the memo the empty caption is just a
    // filler.
    if (auto* button = qobject_cast<QAbstractButton*>(control.widget))
      QCOMPARE(button->text(), control.caption);
  }
  QCOMPARE(form_->Label1->text(), QString("www.corvane.example"));
  for (platform::GlyphButton* glyphButton :
       {form_->btnOpen1, form_->btnOpen2, form_->btnGo1, form_->btnGo2, form_->btnSave})
    QVERIFY(!glyphButton->icon().isNull());
  QVERIFY(form_->BitBtn1->icon().isNull());

  // Checks the count and the leading @ of the start-up keywords; their exact text is compared in
  // rememberedKeywords.
  const QStringList keywords = form_->mem1->LinesAsDisplayed();
  QCOMPARE(keywords.size(), 2);
  for (const QString& keyword : keywords) QVERIFY2(keyword.startsWith('@'), qPrintable(keyword));
  QVERIFY(!form_->mem1->isReadOnly());
  QCOMPARE(form_->mem1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(form_->mem1->palette().color(QPalette::Text), QColor(Qt::red));

  // Tab walks the controls in their tab order; the progress bar takes no focus.
  const QList<QWidget*> tabOrder = {form_->btnOpen1, form_->btnGo1,   form_->btnSave,
                                    form_->edtFile1, form_->edtFile2, form_->btnOpen2,
                                    form_->mem1,     form_->btnGo2,   form_->BitBtn1};
  // Keyboard focus needs an active window. Without the wait, focusWidget() could be null and the
  // key clicks below would have no receiver.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_));
  tabOrder.front()->setFocus();
  // Starts at 1 because the first control got its focus by hand. Each Tab goes to whichever widget
  // has the focus now, so the memo too must pass it on and not take the key as text.
  for (qsizetype i = 1; i < tabOrder.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tabOrder[i]);
  }
}

void LinesiftWindowTest::filterByFile_data() {
  QTest::addColumn<QByteArray>("file1");
  QTest::addColumn<QByteArray>("file2");
  QTest::addColumn<QByteArray>("result");

  // Both sides are trimmed before they are compared: " \tapple \t" and "\tapple" both become
  // "apple", which drops the line, and "  cherry  " is written without its spaces.
  QTest::newRow("trimmed lines match, survivors trimmed")
      << QByteArray(" \tapple \t\r\n  cherry  \r\n") << QByteArray("\tapple\r\n")
      << QByteArray("cherry\r\n");
  QTest::newRow("case counts, nothing lower-cased")
      << QByteArray("Apple\r\napple\r\nBANANA\r\n") << QByteArray("apple\r\n")
      << QByteArray("Apple\r\nBANANA\r\n");
  // The y goes and x, z, x, x stay, so filtering does not remove repeats; that is left to the
  // de-duplication button.
  QTest::newRow("repeats kept in file 1's order")
      << QByteArray("x\r\ny\r\nz\r\nx\r\nx\r\n") << QByteArray("y\r\n")
      << QByteArray("x\r\nz\r\nx\r\nx\r\n");
  QTest::newRow("blank lines never match and never survive")
      << QByteArray("a\r\n   \r\n\r\n") << QByteArray("\r\n \t \r\n") << QByteArray("a\r\n");
  // The last line has no break in the input but gets CR LF in the output, as each surviving line
  // does.
  QTest::newRow("empty file 2") << QByteArray(" a \r\n\r\nb") << QByteArray()
                                << QByteArray("a\r\nb\r\n");
  // The two lines share their last two bytes, CE C4, and differ in the first two. The second one
  // survives, so it takes a whole equal line to remove one, not a shared part.
  QTest::newRow("double-byte lines as bytes")
      << QByteArray("\xD6\xD0\xCE\xC4\r\n\xD3\xA2\xCE\xC4\r\n") << QByteArray("\xD6\xD0\xCE\xC4")
      << QByteArray("\xD3\xA2\xCE\xC4\r\n");
}

void LinesiftWindowTest::filterByFile() {
  QFETCH(QByteArray, file1);
  QFETCH(QByteArray, file2);
  QFETCH(QByteArray, result);
  Open1(Fixture("file1.txt", file1));
  Open2(Fixture("file2.txt", file2));
  form_->btnGo1->click();

  QCOMPARE(SavedResult(), result);
  // One OK! belongs to the run and the other to the save inside SavedResult, so this check has to
  // follow that call.
  QCOMPARE(User().BoxTexts(), (QStringList{"OK!", "OK!"}));
  for (const platform::MessageBoxRequest& box : User().Boxes()) {
    QCOMPARE(box.title, window_->Application().Title());
    QCOMPARE(box.icon, MessageIcon::None);
    QCOMPARE(box.buttons, std::vector<MessageButton>{MessageButton::Ok});
  }
}

void LinesiftWindowTest::filterByKeywords_data() {
  // A null memo means the start-up text stays in place, while an empty string means the memo is
  // emptied. The test tells the two apart with isNull().
  QTest::addColumn<QString>("memo");
  QTest::addColumn<QByteArray>("file1");
  QTest::addColumn<QByteArray>("result");

  // The memo as it is at start: two mail providers' keywords.
  QTest::newRow("start-up keywords")
      << QString() << QByteArray("Ann@GMAIL.com\r\n  bob@example.org\t\r\n\r\ncarol@Outlook.cn\r\n")
      << QByteArray("bob@example.org\r\n");
  // The one keyword left is zz. "zzz" contains it and goes, while " X Y " comes out trimmed and
  // lowered as "x y"; had a blank memo line counted as a keyword, its space would have matched
  // that line.
  QTest::newRow("blank memo lines are no keywords")
      << " \n\t\n\nzz" << QByteArray(" X Y \r\n\r\nzzz\r\nb\r\n") << QByteArray("x y\r\nb\r\n");
  QTest::newRow("empty memo keeps every line lowered")
      << "" << QByteArray(" A \r\n\r\nB c\r\n") << QByteArray("a\r\nb c\r\n");
  QTest::newRow("capital keyword lower-cased like the lines")
      << "Bob" << QByteArray("BOB\r\nbob\r\nbo b\r\n") << QByteArray("bo b\r\n");
  // Lines are trimmed before the search and keywords are not. "a b" contains " b" and goes, but "
  // b" has become "b" by then and stays.
  QTest::newRow("keyword keeps its leading space")
      << " b" << QByteArray("a b\r\n  b\r\nb\r\n") << QByteArray("b\r\nb\r\n");
  // Lowering works on single bytes: the second byte 0x41 becomes 0x61 even though it belongs to a
  // double-byte character.
  QTest::newRow("double-byte line lowered in its second byte")
      << "" << QByteArray("\xB0\x41\r\n") << QByteArray("\xB0\x61\r\n");
  // 张三 is E5 BC A0 E4 B8 89 in UTF-8 and D5 C5 C8 FD in GB2312.
  QTest::newRow("chinese keyword in a UTF-8 file")
      << "张三" << QByteArray("\xE5\xBC\xA0\xE4\xB8\x89@a.cn\r\n\xE5\xBC\xA0@b.cn\r\n")
      << QByteArray("\xE5\xBC\xA0@b.cn\r\n");
  // The memo's keyword has to match in the file's own encoding. The second line holds just the
  // first of the two characters and survives, so half a keyword is not enough.
  QTest::newRow("chinese keyword in a GB2312 file")
      << "张三" << QByteArray("\xD5\xC5\xC8\xFD@a.cn\r\n\xD5\xC5@b.cn\r\n")
      << QByteArray("\xD5\xC5@b.cn\r\n");
  // The capital A is lowered along with the lines, so the keyword's bytes end in a lower-case a:
  // the line ending in a matches and the one ending in b stays.
  QTest::newRow("chinese and capital keyword in a GB2312 file") << "张三A"
                                                                << QByteArray(
                                                                       "\xD5\xC5\xC8\xFD"
                                                                       "a\r\n\xD5\xC5\xC8\xFD"
                                                                       "b\r\n")
                                                                << QByteArray(
                                                                       "\xD5\xC5\xC8\xFD"
                                                                       "b\r\n");
}

void LinesiftWindowTest::filterByKeywords() {
  QFETCH(QString, memo);
  QFETCH(QByteArray, file1);
  QFETCH(QByteArray, result);
  // isEmpty() would not do here, as it would skip the rows that ask for an empty memo and leave
  // the start-up keywords at work.
  if (!memo.isNull()) form_->mem1->setPlainText(memo);
  Open1(Fixture("file1.txt", file1));
  // File 2 plays no part, not even a missing one.
  form_->edtFile2->setText(window_->Path("missing.txt"));
  form_->btnGo2->click();

  QCOMPARE(SavedResult(), result);
  QCOMPARE(User().BoxTexts(), (QStringList{"OK!", "OK!"}));
}

void LinesiftWindowTest::wrappedKeywordActsAsPieces() {
  QString keyword;
  // Joins k0, k1, k2 and so on until there are at least 200 characters. The rising numbers keep
  // the pieces different from each other, and the lack of spaces forces the memo to break inside
  // the word.
  for (int i = 0; keyword.size() < 200; ++i) keyword += QString("k%1").arg(i);
  form_->mem1->clear();
  form_->mem1->setFocus();
  QTest::keyClicks(form_->mem1, keyword);
  // The text still holds one unbroken keyword, so the line breaks seen next come from the display
  // alone.
  QCOMPARE(form_->mem1->toPlainText(), keyword);
  const QStringList pieces = form_->mem1->LinesAsDisplayed();
  QVERIFY2(pieces.size() >= 2, "the keyword should be wider than the memo");
  QCOMPARE(pieces.join(QString()), keyword);

  const QByteArray first = pieces.front().toLatin1();
  const QByteArray last = pieces.back().toLatin1();
  // Each marked line contains one piece but not the whole keyword. Both can disappear only if the
  // displayed pieces act as separate keywords.
  Open1(Fixture("file1.txt", "<" + first + ">\r\n<" + last + ">\r\nplain\r\n"));
  form_->btnGo2->click();

  QCOMPARE(SavedResult(), QByteArray("plain\r\n"));
}

void LinesiftWindowTest::deduplicate_data() {
  QTest::addColumn<QString>("run");
  QTest::addColumn<QByteArray>("file1");
  QTest::addColumn<QList<QByteArray>>("distinctLines");

  // The filter passes x, Z, x, z, x, with the last one trimmed. De-duplication then leaves x, Z
  // and z, since capitals count.
  QTest::newRow("repeats after filter by file, case kept")
      << "filter by file" << QByteArray("x\r\nZ\r\nx\r\nz\r\n x\r\n")
      << QList<QByteArray>{"x", "Z", "z"};
  QTest::newRow("lowered lines after filter by keywords")
      << "filter by keywords" << QByteArray("X\r\nx\r\n Y\r\n") << QList<QByteArray>{"x", "y"};
  QTest::newRow("empty result") << "filter by keywords" << QByteArray() << QList<QByteArray>{};
}

void LinesiftWindowTest::deduplicate() {
  QFETCH(QString, run);
  QFETCH(QByteArray, file1);
  QFETCH(QList<QByteArray>, distinctLines);
  Open1(Fixture("file1.txt", file1));
  Open2(Fixture("file2.txt", ""));
  // An empty memo and an empty file 2 let either filter pass all lines that are not blank, so what
  // is missing at the end was removed by the de-duplication.
  form_->mem1->clear();
  Press(run);
  const qsizetype boxesBefore = User().Boxes().size();

  form_->BitBtn1->click();
  // Compared before SavedResult is called, because the save would add an OK! to the boxes counted
  // from boxesBefore.
  QCOMPARE(User().BoxTexts().mid(boxesBefore), QStringList{"OK!"});
  QCOMPARE(SavedResult(), SavedForm(distinctLines));
  // Once distinct, the result stays as it is.
  form_->BitBtn1->click();
  QCOMPARE(SavedResult(), SavedForm(distinctLines));
}

void LinesiftWindowTest::pathNamingNoFile_data() {
  QTest::addColumn<QString>("run");
  QTest::addColumn<QString>("how");
  QTest::newRow("by file, second box empty") << "filter by file"
                                             << "file 2 box empty";
  QTest::newRow("by file, file 1 removed") << "filter by file"
                                           << "file 1 removed";
  QTest::newRow("by file, file 2 a folder") << "filter by file"
                                            << "file 2 a folder";
  QTest::newRow("by keywords, first box empty") << "filter by keywords"
                                                << "file 1 box empty";
  QTest::newRow("by keywords, file 1 a folder") << "filter by keywords"
                                                << "file 1 a folder";
}

void LinesiftWindowTest::pathNamingNoFile() {
  QFETCH(QString, run);
  QFETCH(QString, how);
  // A finished run first, so the result and the bar hold something to lose.
  const QString path1 = Fixture("file1.txt", "a\r\nb\r\n");
  Open1(path1);
  Open2(Fixture("file2.txt", "c\r\n"));
  form_->btnGo1->click();
  QCOMPARE(form_->ProgressBar->value(), 100);
  // Starts as the folder's path, which the two folder rows use unchanged. The other rows assign
  // their own value inside the call, so the box and the expected message cannot drift apart. The
  // last branch is the row with a folder as file 1.
  QString missing = window_->FolderPath();
  if (how == "file 2 box empty")
    form_->edtFile2->setText(missing = "");
  else if (how == "file 1 removed")
    QVERIFY(QFile::remove(missing = path1));
  else if (how == "file 2 a folder")
    form_->edtFile2->setText(missing);
  else if (how == "file 1 box empty")
    form_->edtFile1->setText(missing = "");
  else
    form_->edtFile1->setText(missing);
  const qsizetype boxesBefore = User().Boxes().size();

  Press(run);
  QCOMPARE(User().BoxTexts().mid(boxesBefore),
           QStringList{platform::ErrorBoxText("Cannot open file " + missing)});
  QCOMPARE(User().Boxes().back().icon, MessageIcon::Error);
  QCOMPARE(SixButtonsEnabled(), QList<bool>(6, true));
  // The bar still stands at 100 and the earlier result can still be saved, so a path that names no
  // file is refused before the run touches either. Compare unreadableFile, where the earlier
  // result is lost.
  QCOMPARE(form_->ProgressBar->value(), 100);
  QCOMPARE(SavedResult(), QByteArray("a\r\nb\r\n"));
}

void LinesiftWindowTest::progress_data() {
  QTest::addColumn<QStringList>("runs");
  QTest::addColumn<QList<int>>("barValues");

  // Three lines a file give 33, 66 and 100 percent. Two files make two phases with a drop to 0
  // between them. The bar signals changes alone, so a first phase starting from 0 shows no leading
  // 0, while the next row, whose bar was left at 100, does.
  QTest::newRow("filter by file, from a bar at 0")
      << QStringList{"filter by file"} << QList<int>{33, 66, 100, 0, 33, 66, 100};
  QTest::newRow("filter by file, each phase from 0")
      << QStringList{"filter by keywords", "filter by file"}
      << QList<int>{0, 33, 66, 100, 0, 33, 66, 100};
  QTest::newRow("filter by keywords")
      << QStringList{"filter by keywords"} << QList<int>{33, 66, 100};
  QTest::newRow("de-duplication") << QStringList{"filter by keywords", "de-duplicate"}
                                  << QList<int>{0, 33, 66, 100};
}

void LinesiftWindowTest::progress() {
  QFETCH(QStringList, runs);
  QFETCH(QList<int>, barValues);
  Open1(Fixture("file1.txt", "a\r\nb\r\nc\r\n"));
  Open2(Fixture("file2.txt", "d\r\ne\r\nf\r\n"));
  // All runs but the last just prepare the bar. They come before the spy is connected, so their
  // values are not recorded; with a single run this list is empty.
  for (const QString& run : runs.mid(0, runs.size() - 1)) Press(run);

  QSignalSpy changes(form_->ProgressBar, &QProgressBar::valueChanged);
  Press(runs.back());
  QCOMPARE(ValuesOf(changes), barValues);
}

void LinesiftWindowTest::busyDuringEveryRun_data() {
  QTest::addColumn<QString>("run");
  QTest::newRow("filter by file") << "filter by file";
  QTest::newRow("filter by keywords") << "filter by keywords";
  QTest::newRow("de-duplication") << "de-duplicate";
}

void LinesiftWindowTest::busyDuringEveryRun() {
  QFETCH(QString, run);
  Open1(Fixture("file1.txt", "a\r\nb\r\nc\r\n"));
  Open2(Fixture("file2.txt", "d\r\n"));
  // De-duplication works on an earlier result, so it needs a filter run first to have lines to
  // move the bar with.
  if (run == "de-duplicate") Press("filter by keywords");
  const qsizetype boxesBefore = User().Boxes().size();
  const qsizetype dialogsBefore = User().Dialogs().size();

  // Looks at the window the first time the run moves the bar, and tries every button there, as
  // a user could while the run serves the event loop.
  QList<bool> enabledDuringRun;
  QList<bool> othersEnabledDuringRun;
  const QMetaObject::Connection look =
      connect(form_->ProgressBar, &QProgressBar::valueChanged, this, [&] {
        // Later changes are ignored, so the enabled states are those of the first change and the
        // clicks are tried once.
        if (!enabledDuringRun.isEmpty()) return;
        enabledDuringRun = SixButtonsEnabled();
        othersEnabledDuringRun = {form_->edtFile1->isEnabled(), form_->edtFile2->isEnabled(),
                                  form_->mem1->isEnabled()};
        // click() does nothing on a disabled button. A button left enabled would start its action
        // right here, in the middle of the run, and show up as an extra dialog or message below.
        for (QAbstractButton* button :
             form_->Panel1->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
          button->click();
      });
  QList<bool> enabledAtMessage;
  // Looks again while the closing message is up: the buttons must already be usable then, not just
  // after the user has dismissed it.
  User().WhileBoxShown(
      [&](const platform::MessageBoxRequest&) { enabledAtMessage = SixButtonsEnabled(); });
  Press(run);
  // The lambda holds references to this function's locals, so the connection is cut as soon as the
  // run is over.
  disconnect(look);

  QCOMPARE(enabledDuringRun, QList<bool>(6, false));
  QCOMPARE(othersEnabledDuringRun, QList<bool>(3, true));
  QCOMPARE(enabledAtMessage, QList<bool>(6, true));
  // Nothing the clicks could have started did: no dialog, and only this run's message.
  QCOMPARE(User().Dialogs().size(), dialogsBefore);
  QCOMPARE(User().BoxTexts().mid(boxesBefore), QStringList{"OK!"});
}

void LinesiftWindowTest::unreadableFile_data() {
  QTest::addColumn<QString>("run");
  QTest::addColumn<bool>("file1Unreadable");
  QTest::addColumn<bool>("readFails");  // else the open fails
  QTest::newRow("by file, file 1") << "filter by file" << true << false;
  QTest::newRow("by file, file 2") << "filter by file" << false << false;
  QTest::newRow("by keywords, file 1") << "filter by keywords" << true << false;
  QTest::newRow("by file, file 2 read fails") << "filter by file" << false << true;
  QTest::newRow("by keywords, file 1 read fails") << "filter by keywords" << true << true;
}

void LinesiftWindowTest::unreadableFile() {
  QFETCH(QString, run);
  QFETCH(bool, file1Unreadable);
  QFETCH(bool, readFails);
  // A finished run first, so the result holds something the failed run must empty.
  const QString path1 = Fixture("file1.txt", "a\r\nb\r\n");
  Open1(path1);
  Open2(Fixture("file2.txt", "c\r\n"));
  form_->btnGo1->click();
  // Reading this process's memory from address 0 fails after an open that anyone may make.
  const QString unreadable = readFails ? "/proc/self/mem" : window_->Path("unreadable.txt");
  // Opening a socket file fails whoever runs the test, whereas removed read permission would not
  // stop root. The object stays in scope so that the file is there during the run.
  SocketFile socket(window_->Path("unreadable.txt"));
  QVERIFY(socket.Bound());
  if (file1Unreadable)
    Open1(unreadable);
  else
    Open2(unreadable);
  const qsizetype boxesBefore = User().Boxes().size();

  Press(run);
  QCOMPARE(User().Boxes().size(), boxesBefore + 1);
  const platform::MessageBoxRequest& box = User().Boxes().back();
  // A failed read names its cause after the path; a failed open names just the path.
  QCOMPARE(box.text, readFails ? "Cannot read file /proc/self/mem: Input/output error."
                               : "Cannot open file " + unreadable + ".");
  QCOMPARE(box.title, window_->Application().Title());
  QCOMPARE(box.icon, MessageIcon::Error);
  QCOMPARE(box.buttons, std::vector<MessageButton>{MessageButton::Ok});
  QCOMPARE(SixButtonsEnabled(), QList<bool>(6, true));
  // The failed run's part of a result is no result.
  QCOMPARE(SavedResult(), QByteArray("(not saved)"));
}

void LinesiftWindowTest::nothingToSave_data() {
  QTest::addColumn<QString>("before");
  QTest::newRow("no run at all") << "";
  QTest::newRow("only the de-duplication") << "de-duplicate";
}

void LinesiftWindowTest::nothingToSave() {
  QFETCH(QString, before);
  const QString path1 = Fixture("file1.txt", "a\r\n");
  Open1(path1);
  if (!before.isEmpty()) Press(before);
  // Taken after the optional de-duplication, so whatever that run shows is not counted as the
  // answer to the save.
  const qsizetype boxesBefore = User().Boxes().size();
  // The chosen file, here file 1 itself, is left as it is, and no dialog asks.
  SaveTo(path1);

  QCOMPARE(ReadBytes(path1), QByteArray("a\r\n"));
  // The one dialog is the open dialog from Open1. The save was therefore refused before it asked
  // for a path, and the queued answer naming file 1 was not used.
  QCOMPARE(User().Dialogs().size(), 1u);
  QCOMPARE(User().Boxes().size(), boxesBefore + 1);
  const platform::MessageBoxRequest& box = User().Boxes().back();
  QCOMPARE(box.text, QString("还没有结果可以保存,请先运行。"));
  QCOMPARE(box.icon, MessageIcon::Warning);
  QCOMPARE(box.title, window_->Application().Title());
}

void LinesiftWindowTest::overwrite_data() {
  QTest::addColumn<MessageButton>("answer");
  QTest::addColumn<bool>("ontoInput");
  QTest::addColumn<bool>("replaced");
  QTest::newRow("cancel") << MessageButton::Cancel << false << false;
  QTest::newRow("ok") << MessageButton::Ok << false << true;
  QTest::newRow("ok, onto file 1") << MessageButton::Ok << true << true;
}

void LinesiftWindowTest::overwrite() {
  QFETCH(MessageButton, answer);
  QFETCH(bool, ontoInput);
  QFETCH(bool, replaced);
  // With the memo emptied the run gives "b" and "a", trimmed and lowered. That differs from both
  // possible targets, so a replaced file can be told from an untouched one.
  const QString path1 = Fixture("file1.txt", " B\r\na\r\n");
  const QString outputPath = ontoInput ? path1 : Fixture("out.txt", "keep me\r\n");
  const QByteArray before = ReadBytes(outputPath);
  Open1(path1);
  form_->mem1->clear();
  form_->btnGo2->click();

  User().AnswerFileDialog(outputPath);
  // Both answers are queued before the click, because the file dialog and the question about
  // replacing follow each other inside one click().
  User().AnswerMessageBox(answer);
  form_->btnSave->click();

  // Box 0 is the run's OK!, box 1 the question, and box 2 the save's OK!, which appears only when
  // the file was replaced.
  QCOMPARE(User().Boxes().size(), replaced ? 3u : 2u);
  testsupport::CheckReplaceQuestion(User().Boxes().at(1), form_);
  if (replaced) {
    QCOMPARE(User().Boxes().at(2).text, QString("OK!"));
    QCOMPARE(ReadBytes(outputPath), QByteArray("b\r\na\r\n"));
  } else {
    QCOMPARE(ReadBytes(outputPath), before);
  }
}

void LinesiftWindowTest::saveFailure_data() {
  testsupport::AddFailingSaveRows();
}

void LinesiftWindowTest::saveFailure() {
  QFETCH(QString, where);
  const QString path1 = Fixture("file1.txt", "a\r\n");
  const QString existingPath = Fixture("out.txt", "keep me\r\n");
  Open1(path1);
  form_->mem1->clear();
  form_->btnGo2->click();

  const testsupport::FailingSave failing = testsupport::FailingSaveTo(where, path1, existingPath);
  // Optional because only some rows need a limit, and because it has to be lifted before the test
  // ends.
  std::optional<ResourceLimit> limit;
  // The result "a" with CR LF is three bytes, so a limit of two makes the write fail partway and
  // not at the open.
  if (failing.sizeLimited) QVERIFY(limit.emplace(RLIMIT_FSIZE, 2).Set());
  SaveTo(failing.outputPath);  // an existing target is confirmed by the fake user's default answer
  // Lifted before the checks: the final SavedResult writes the same three bytes and would fail
  // under the limit too.
  limit.reset();

  QCOMPARE(User().Boxes().back().text, failing.message);
  QCOMPARE(User().Boxes().back().icon, MessageIcon::Error);
  QCOMPARE(ReadBytes(path1), QByteArray("a\r\n"));
  QCOMPARE(ReadBytes(existingPath), QByteArray("keep me\r\n"));
  // No temporary file left beside the target.
  QCOMPARE(QDir(window_->FolderPath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
           (QStringList{"file1.txt", "out.txt"}));
  QCOMPARE(SixButtonsEnabled(), QList<bool>(6, true));
  // The result is still there for a save that can succeed.
  QCOMPARE(SavedResult(), QByteArray("a\r\n"));
}

void LinesiftWindowTest::outOfMemory() {
  if (testsupport::kAddressSanitizer)
    QSKIP("the address sanitizer maps its own memory past the limit");
  // A finished run first: its result must not pass for the failed run's.
  Open1(Fixture("file1.txt", "a\r\nb\r\n"));
  Open2(Fixture("file2.txt", "c\r\n"));
  form_->btnGo1->click();
  // Loading a file asks for its whole size at once; this sparse one is far more than the limit
  // below leaves.
  const QString hugePath = window_->Path("huge.txt");
  if (!testsupport::MakeHugeSparseFile(hugePath))
    QSKIP("this file system keeps no sparse file of 64 GB");
  Open2(hugePath);
  const qsizetype boxesBefore = User().Boxes().size();
  {
    // The limit is what the process already uses plus 512 MiB: room for ordinary work, but far
    // from enough for 64 GB. The block ends it before the comparisons, which need memory of their
    // own.
    const ResourceLimit limit(RLIMIT_AS, ResourceLimit::AddressSpaceInUse() + (rlim_t{512} << 20));
    QVERIFY(limit.Set());
    form_->btnGo1->click();
  }
  // Running out of memory has to arrive as an ordinary read error that names the file, and not end
  // the program.
  QCOMPARE(User().BoxTexts().mid(boxesBefore),
           QStringList{"Cannot read file " + hugePath + ": Cannot allocate memory."});
  QCOMPARE(User().Boxes().back().icon, MessageIcon::Error);
  QCOMPARE(SixButtonsEnabled(), QList<bool>(6, true));
  QCOMPARE(SavedResult(), QByteArray("(not saved)"));

  // The window goes on.
  Open2(Fixture("file2.txt", "b\r\n"));
  form_->btnGo1->click();
  QCOMPARE(SavedResult(), QByteArray("a\r\n"));
}

void LinesiftWindowTest::dialogs() {
  const QString path1 = Fixture("file1.txt", "a\r\n");
  const QString path2 = Fixture("file2.txt", "b\r\n");
  Open1(path1);
  Open2(path2);
  // No path stands for a user who cancels the dialog.
  User().AnswerFileDialog(std::nullopt);
  form_->btnOpen1->click();
  // Gives the saves below a result; without one they would be refused before any dialog opened.
  form_->btnGo1->click();
  SaveTo(window_->Path("out.txt"));
  User().AnswerFileDialog(std::nullopt);
  form_->btnSave->click();

  // The five requests in order: file 1, file 2, the cancelled open, the save, and the cancelled
  // save.
  const std::vector<platform::FileDialogRequest>& asked = User().Dialogs();
  QCOMPARE(asked.size(), 5u);
  testsupport::CheckOpenDialog(asked.at(0));
  QCOMPARE(asked.at(0).proposedFile, QString());
  // One open dialog serves both buttons: it proposes the file chosen last by either.
  QCOMPARE(asked.at(1).kind, platform::FileDialogKind::Open);
  QCOMPARE(asked.at(1).proposedFile, path1);
  // The button for file 1 was pressed, yet file 2's path is proposed, as it was chosen last.
  QCOMPARE(asked.at(2).proposedFile, path2);
  // A cancelled open changes nothing.
  QCOMPARE(form_->edtFile1->text(), path1);
  QCOMPARE(form_->edtFile2->text(), path2);

  testsupport::CheckSaveDialog(asked.at(3));
  // The save dialog keeps its own memory: it proposes nothing at first, in spite of the files
  // opened before, and afterwards the path last saved to.
  QCOMPARE(asked.at(3).proposedFile, QString());
  QCOMPARE(asked.at(4).proposedFile, window_->Path("out.txt"));
}

void LinesiftWindowTest::closeDuringRun() {
  // Ten million lines in file 2: seconds of work if the run went on after the close.
  Open1(Fixture("file1.txt", "a\r\n"));
  Open2(Fixture("file2.txt", testsupport::NumberedLines(10'000'000)));
  int barAtClose = -1;
  int changesAfterClose = 0;
  // The handler runs inside the run, so close() is called while the filter is still working. It
  // waits for exactly 10 percent; barAtClose stays at -1 if that value never comes, and a later
  // check then fails.
  connect(form_->ProgressBar, &QProgressBar::valueChanged, form_, [&](int percent) {
    if (barAtClose >= 0) {
      ++changesAfterClose;
    } else if (percent == 10) {
      barAtClose = percent;
      form_->close();
    }
  });
  form_->btnGo1->click();

  // Reached once click() has returned, so the run has already unwound by the time the window's
  // state is checked.
  QVERIFY(window_->Application().Terminated());
  QVERIFY(!form_->isVisible());
  QCOMPARE(barAtClose, 10);
  // The run stopped at its next hand-over to the loop, before file 1's phase.
  QCOMPARE(changesAfterClose, 0);
  // A run that was cut short must not report OK! or an error.
  QCOMPARE(User().Boxes().size(), 0u);
}

void LinesiftWindowTest::rememberedKeywords() {
  // Read before the memo is changed, since the remembered text replaces the defaults in the
  // windows that follow.
  const QStringList defaults = form_->mem1->LinesAsDisplayed();
  form_->mem1->setPlainText("张三\n@example");
  window_->Restart();
  // Restart replaces the form, so the old pointer must not be used after it; the same holds for
  // the second restart below.
  form_ = window_->Form();
  // Chinese text and the line break both have to survive being stored and loaded.
  QCOMPARE(form_->mem1->toPlainText(), QString("张三\n@example"));

  // An emptied memo is remembered as empty, not as the defaults.
  form_->mem1->clear();
  window_->Restart();
  form_ = window_->Form();
  QCOMPARE(form_->mem1->toPlainText(), QString());
  QCOMPARE(defaults, (QStringList{"@gmail", "@outlook"}));
}

void LinesiftWindowTest::commandLine() {
  const QString path1 = Fixture("file1.txt", "a\r\nb\r\n");
  const QString path2 = Fixture("file2.txt", "b\r\n");
  form_->OpenFromCommandLine({path1, path2});
  QCOMPARE(form_->edtFile1->text(), path1);
  QCOMPARE(form_->edtFile2->text(), path2);
  // Nothing runs by itself; the open dialog proposes the last file, as if chosen there.
  QCOMPARE(User().Boxes().size(), 0u);
  User().AnswerFileDialog(std::nullopt);
  form_->btnOpen1->click();
  // The dialog was cancelled, but its request is still recorded, and that is what shows the
  // proposed path.
  QCOMPARE(User().Dialogs().back().proposedFile, path2);

  form_->btnGo1->click();
  QCOMPARE(SavedResult(), QByteArray("a\r\n"));
}

void LinesiftWindowTest::infoOptions_data() {
  testsupport::AddInfoOptionRows("linesift", "[FILE1 [FILE2]]", CORVANE_VERSION, 2);
}

void LinesiftWindowTest::infoOptions() {
  testsupport::CheckInfoOption(LINESIFT_PATH);
}

void LinesiftWindowTest::drop_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<int>("y");  // in the target, -1 for its middle
  QTest::addColumn<int>("files");
  QTest::addColumn<QString>("box");  // the path box that takes the (first) file
  QTest::newRow("file 1's box") << "file 1 box" << -1 << 1 << "file 1";
  QTest::newRow("file 2's box, in the upper half") << "file 2 box" << -1 << 1 << "file 2";
  // The two memo rows give their own y because the memo crosses the middle. It starts at 72 in a
  // window 307 high, so 5 lands near 77, in the upper half, and 160 near 232, in the lower.
  QTest::newRow("memo, upper half") << "memo" << 5 << 1 << "file 1";
  QTest::newRow("memo, lower half") << "memo" << 160 << 1 << "file 2";
  // The button stands beside file 2's box, yet the file goes to box 1: a drop outside the path
  // boxes goes by its height alone, whereas one on file 2's box goes to that box though it lies in
  // the upper half.
  QTest::newRow("a button in the upper half") << "open 2" << -1 << 1 << "file 1";
  QTest::newRow("the label in the lower half") << "label" << -1 << 1 << "file 2";
  QTest::newRow("two files, one to each box") << "memo" << 5 << 2 << "both";
}

void LinesiftWindowTest::drop() {
  QFETCH(QString, target);
  QFETCH(int, y);
  QFETCH(int, files);
  QFETCH(QString, box);
  // For the memo the target is its viewport, since that is the widget of a scroll area that
  // receives mouse and drop events.
  const QMap<QString, QWidget*> targets = {{"file 1 box", form_->edtFile1},
                                           {"file 2 box", form_->edtFile2},
                                           {"memo", form_->mem1->viewport()},
                                           {"open 2", form_->btnOpen2},
                                           {"label", form_->Label1}};
  QWidget* widget = targets.value(target);
  const QString keywords = form_->mem1->toPlainText();
  const QString first = Fixture("first.txt", "a\r\n");
  const QString second = Fixture("second.txt", "b\r\n");
  const QPoint at(widget->width() / 2, y < 0 ? widget->height() / 2 : y);
  // With files at 1 the list is cut to the first path; with 2 both are dropped at once.
  QVERIFY(testsupport::DropFiles(widget, at, QStringList{first, second}.mid(0, files)));

  QCOMPARE(form_->edtFile1->text(), box != "file 2" ? first : QString());
  // With "both" the first file goes to box 1 and the second to box 2. A box that took nothing is
  // compared with a null string, which Qt treats as equal to an empty one.
  QCOMPARE(form_->edtFile2->text(), box == "file 2" ? first : box == "both" ? second : QString());
  // Nothing of the drop is glued onto the keywords.
  QCOMPARE(form_->mem1->toPlainText(), keywords);
}

void LinesiftWindowTest::versionResource_data() {
  QTest::addColumn<QString>("entry");
  // The resource and the application carry the version the build was configured with.
  const QString version = QString::fromLatin1(kLinesiftVersion);
  const QString withCommas = QString(version).replace('.', ',');
  QTest::newRow("file version") << "FILEVERSION " + withCommas;
  QTest::newRow("product version") << "PRODUCTVERSION " + withCommas;
  QTest::newRow("application") << "FILETYPE VFT_APP";
  QTest::newRow("32-bit Windows") << "FILEOS VOS__WINDOWS32";
  QTest::newRow("Chinese (PRC), code page 936") << "BLOCK \"080403A4\"";
  QTest::newRow("translation") << "VALUE \"Translation\", 0x0804, 936";
  const QList<std::pair<QString, QString>> strings = {
      {"CompanyName", "Corvane"},
      {"FileDescription", "linesift"},
      {"FileVersion", version},
      {"ProductVersion", version},
      {"Comments", "www.corvane.example"},
      {"InternalName", ""},
      {"OriginalFilename", ""},
      {"ProductName", ""},
      {"LegalCopyright", ""},
      {"LegalTrademarks", ""},
  };
  // The doubled backslash puts a literal \0 into the expected line, as the resource source spells
  // it. Entries with no value are looked for as well, so leaving one out of the resource fails its
  // row.
  for (const auto& [name, value] : strings)
    QTest::newRow(qPrintable(name)) << QString("VALUE \"%1\", \"%2\\0\"").arg(name, value);
}

void LinesiftWindowTest::versionResource() {
  QFETCH(QString, entry);
  QFile resource(LINESIFT_RC);
  QVERIFY(resource.open(QIODevice::ReadOnly | QIODevice::Text));
  QStringList lines;
  // Trimming makes indentation irrelevant, but what remains must equal the entry in full: the list
  // is searched for a whole line, not for a part of one.
  for (const QByteArray& line : resource.readAll().split('\n'))
    lines << QString::fromLatin1(line).trimmed();
  QVERIFY2(lines.contains(entry), qPrintable(entry));
}

void LinesiftWindowTest::versionOfApplication() {
  // Called here because the values checked next belong to the application object and not to the
  // window.
  ApplyLinesiftVersion();
  QCOMPARE(QCoreApplication::applicationVersion(), QString::fromLatin1(CORVANE_VERSION));
  QCOMPARE(QCoreApplication::organizationName(), QString("Corvane"));
  // The maker's web address in the window is the one in the version's comments.
  QCOMPARE(form_->Label1->text(), QString::fromLatin1(kLinesiftWebAddress));
}

// Supplies main with a QApplication, which the widgets need. The class is declared in this source
// file, so its moc output has to be included after it.
QTEST_MAIN(LinesiftWindowTest)
#include "LinesiftWindowTest.moc"
