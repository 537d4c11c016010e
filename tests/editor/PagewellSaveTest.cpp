// Saving the page: the file holds exactly what the document's save writes (GB2312 with one
// declaration, references for what GB2312 lacks) and reads back in a fresh browser; the dialog
// and its memory; failures that leave an existing file as it was; the question before closing
// with unsaved changes.
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

#include "editor/Charset.h"
#include "editor/DocumentWait.h"
#include "editor/MemoryStream.h"
#include "tests/editor/PagewellWindow.h"
#include "tests/editor/WebEngineTestMain.h"
#include "tests/support/Files.h"
#include "tests/support/TestApplication.h"

using namespace pagewelltest;
using platform::MessageButton;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// Writes past this many bytes fail, as on a full disk, while an instance lives.
class FileSizeLimit {
 public:
  // Lowers the soft limit alone. The hard limit keeps its value, so an unprivileged process may
  // raise the soft one again, which is what the destructor relies on. With the signal ignored, a
  // write past the limit returns an error that the saving code can handle.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &original_);
    std::signal(SIGXFSZ, SIG_IGN);  // else the write past the limit ends the process
    rlimit limited = original_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &original_); }

 private:
  rlimit original_;
};

// The space at the end belongs to the text, because the cases compare the whole string.
const QString kLeaveUnsaved = "网页内容已修改但尚未保存,确定不保存就关闭吗? ";

}  // namespace

// The cases share one window and one temporary folder. Qt Test runs them in the order declared
// here and calls init() before each, so what a case leaves behind has to be something init() can
// undo.
class PagewellSaveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void fileHoldsWhatTheDocumentSaves();
  void savedPageReadsBackInAFreshBrowser();
  void dialogSettingsAndMemoryOfTheName();
  void existingFileIsReplacedWithoutAQuestion();
  void cancelledDialogWritesNothing();
  void pageIsSavedWhicheverViewIsInFront();
  void sourceTypedBeforeSavingIsSaved();
  void failedWriteKeepsTheOldFile_data();
  void failedWriteKeepsTheOldFile();
  void fileThatCannotBeCreatedIsReported();
  void unsettableCharsetIsIgnored();
  void closingAsksOnlyWithUnsavedChanges();

 private:
  // Replaces the body through the document, without typing. The head with its character set
  // declaration stays, and the window still counts this as a change to the page.
  void SetPage(TfrmPagewell& window, const QString& body) {
    window.wb->Document().Body().SetInnerHTML(body);
  }
  // The expected bytes for a saved file. The block is cut at the stream's position, because it can
  // be longer than what was written into it.
  QByteArray DocumentSave(TfrmPagewell& window) {
    pagewell::MemoryStream stream(0);
    window.wb->Document().PersistStream().Save(stream, false);
    return stream.Block().left(stream.Position());
  }
  // The answer has to be in place before the action runs, since the dialog opens inside trigger().
  // A trigger without an answer acts as a cancelled dialog, which other cases use.
  void SaveAs(TfrmPagewell& window, const QString& path) {
    app_.User().AnswerFileDialog(path);
    window.acSave->trigger();
  }
  // The texts of the boxes shown since the case began.
  QStringList NewBoxes() { return app_.User().BoxTexts().mid(boxesBefore_); }
  QString Path(const QString& name) const { return folder_.filePath(name); }
  QStringList Entries() const {
    // Hidden entries are listed too, so a temporary file left beside the page would show up in the
    // comparisons.
    return QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  testsupport::TestApplication app_;
  std::unique_ptr<TfrmPagewell> window_;
  QTemporaryDir folder_;
  // The recorded boxes pile up over the whole run. This is how many there were when the current
  // case began.
  qsizetype boxesBefore_ = 0;
};

void PagewellSaveTest::initTestCase() {
  window_ = NewPagewell();
  app_.Application().SetMainWindow(window_.get());
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void PagewellSaveTest::init() {
  // A case may end with the source or the preview in front.
  if (window_->TabSet1->TabIndex() != 0) ClickTab(*window_, 0);
  for (const QString& entry : Entries()) QVERIFY(QFile::remove(Path(entry)));
  // Counted after the tab click, so that a box raised by the click is not charged to the case.
  boxesBefore_ = app_.User().BoxTexts().size();
}

void PagewellSaveTest::fileHoldsWhatTheDocumentSaves() {
  // 龘 is not in GB2312, so it is saved as a reference.
  SetPage(*window_, "<p>中文网页 龘 text</p>");
  SaveAs(*window_, Path("page.html"));
  QCOMPARE(NewBoxes(), QStringList());
  const QByteArray saved = ReadBytes(Path("page.html"));
  QCOMPARE(saved, DocumentSave(*window_));
  // The expectation is built without the document's save. 龘 is U+9F98, decimal 40856, so the
  // source text given to the encoder already spells it as &#40856;.
  QCOMPARE(saved, pagewell::EncodeWithCharacterReferences(SourceOf("<p>中文网页 &#40856; text</p>"),
                                                          "gb2312"));
  QCOMPARE(saved.count("<meta"), 1);
  QVERIFY(saved.contains("\xd6\xd0\xce\xc4"));  // 中文 in GB2312
  // Decoding turns bytes back into characters but does not resolve references, so 龘 is still
  // written as &#40856; here. The next case shows a browser resolving it.
  QCOMPARE(pagewell::DecodeCharset(saved, "gb2312"), SourceOf("<p>中文网页 &#40856; text</p>"));
  QCOMPARE(Entries(), QStringList("page.html"));
}

void PagewellSaveTest::savedPageReadsBackInAFreshBrowser() {
  SetPage(*window_, "<p>中文网页 龘 <b>bold</b></p>");
  SaveAs(*window_, Path("page.html"));
  pagewell::WebBrowser fresh;
  fresh.Navigate(QUrl::fromLocalFile(Path("page.html")).toString());
  // Without the wait, the body could be read before the file has loaded.
  pagewell::DocumentWait(fresh);
  QCOMPARE(fresh.Document().Body().InnerHTML(), QString("<p>中文网页 龘 <b>bold</b></p>"));
  // Browsers treat the label gb2312 as GBK and report that name.
  QCOMPARE(PageScript(fresh, "return document.characterSet;"), QString("GBK"));
}

void PagewellSaveTest::dialogSettingsAndMemoryOfTheName() {
  SaveAs(*window_, Path("first.html"));
  // Copied, because further saves in this case add to the recorded dialogs.
  const platform::FileDialogRequest first = app_.User().Dialogs().back();
  QCOMPARE(first.kind, platform::FileDialogKind::Open);
  QCOMPARE(first.nameFilter, QString("HTML 文件(*.html)"));
  QCOMPARE(first.defaultSuffix, QString("html"));
  QVERIFY(first.folderMustExist);
  // An open dialog that also takes the name of a missing file, so a new page can be named. Just
  // the folder has to exist.
  QVERIFY(!first.fileMustExist);
  QCOMPARE(first.owner, window_.get());
  SaveAs(*window_, Path("second.html"));
  QCOMPARE(app_.User().Dialogs().back().proposedFile, Path("first.html"));
  // A cancelled dialog keeps the name chosen last.
  window_->acSave->trigger();
  SaveAs(*window_, Path("third.html"));
  QCOMPARE(app_.User().Dialogs().back().proposedFile, Path("second.html"));
}

void PagewellSaveTest::existingFileIsReplacedWithoutAQuestion() {
  // Far longer than the new page, so old bytes left after its end would make the comparison fail.
  WriteBytes(Path("page.html"), QByteArray(100000, 'x'));
  SetPage(*window_, "<p>new</p>");
  SaveAs(*window_, Path("page.html"));
  QCOMPARE(NewBoxes(), QStringList());
  QCOMPARE(ReadBytes(Path("page.html")), SourceOf("<p>new</p>").toLatin1());
}

void PagewellSaveTest::cancelledDialogWritesNothing() {
  const auto dialogs = app_.User().Dialogs().size();
  window_->acSave->trigger();
  // Shows that the dialog did open. Otherwise the empty folder would prove nothing.
  QCOMPARE(app_.User().Dialogs().size(), dialogs + 1);
  QCOMPARE(Entries(), QStringList());
  QCOMPARE(NewBoxes(), QStringList());
}

void PagewellSaveTest::pageIsSavedWhicheverViewIsInFront() {
  SetPage(*window_, "<p>page</p>");
  ClickTab(*window_, 2);
  SaveAs(*window_, Path("page.html"));
  QCOMPARE(ReadBytes(Path("page.html")), SourceOf("<p>page</p>").toLatin1());
  QCOMPARE(FrontPanel(*window_), QString("pnl02"));
}

void PagewellSaveTest::sourceTypedBeforeSavingIsSaved() {
  SetPage(*window_, "<p>page</p>");
  ClickTab(*window_, 1);
  window_->memHTML->setFocus();
  // find() returns a cursor with the match selected, so the typing replaces "</p>". The source
  // becomes "<p>page<p>typed</p>", and the parser closes the first paragraph at the second "<p>",
  // which gives the body expected below.
  window_->memHTML->setTextCursor(window_->memHTML->document()->find("</p>"));
  QTest::keyClicks(window_->memHTML, "<p>typed</p>");
  // Unsaved typing counts as a change to the page.
  app_.User().AnswerMessageBox(MessageButton::Cancel);
  QVERIFY(!window_->close());
  QCOMPARE(NewBoxes(), QStringList(kLeaveUnsaved));
  SaveAs(*window_, Path("page.html"));
  QCOMPARE(ReadBytes(Path("page.html")), SourceOf("<p>page</p><p>typed</p>").toLatin1());
  QCOMPARE(FrontPanel(*window_), QString("pnl01"));
}

void PagewellSaveTest::failedWriteKeepsTheOldFile_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<bool>("diskFull");
  QTest::newRow("full disk") << "page.html" << true;
  // On Linux each write to /dev/full fails for lack of space, so this row needs no size limit and
  // has no old content to compare.
  QTest::newRow("full device") << "/dev/full" << false;
}

void PagewellSaveTest::failedWriteKeepsTheOldFile() {
  QFETCH(QString, target);
  QFETCH(bool, diskFull);
  // QTemporaryDir::filePath() refuses absolute paths, so the device name must not go through
  // Path().
  const QString path = target.startsWith('/') ? target : Path(target);
  if (diskFull) WriteBytes(path, "the old page");
  SetPage(*window_, "<p>a page longer than the space left on the disk</p>");
  {
    // The scope lifts the limit as soon as the save is over, since it applies to the whole
    // process. The old page was written before it; the new one does not fit into 16 bytes.
    std::optional<FileSizeLimit> limit;
    if (diskFull) limit.emplace(16);
    SaveAs(*window_, path);
  }
  QCOMPARE(NewBoxes(), QStringList("保存失败!"));
  const platform::MessageBoxRequest& box = app_.User().Boxes().back();
  QCOMPARE(box.title, app_.Application().Title());
  QCOMPARE(box.icon, platform::MessageIcon::None);
  QCOMPARE(box.buttons, std::vector<MessageButton>{MessageButton::Ok});
  if (diskFull) {
    QCOMPARE(ReadBytes(path), QByteArray("the old page"));
    // Nothing but the old file is left: no partial or temporary file beside it.
    QCOMPARE(Entries(), QStringList(target));
  } else {
    // The device must still be there, so a failed save may not delete its target.
    QVERIFY(QFileInfo(path).exists());
  }
  // The page did not reach a file: closing would still ask.
  app_.User().AnswerMessageBox(MessageButton::Cancel);
  QVERIFY(!window_->close());
  QCOMPARE(NewBoxes().back(), kLeaveUnsaved);
}

void PagewellSaveTest::fileThatCannotBeCreatedIsReported() {
  // The recorded dialog hands over this path although its folder is missing, so the failure comes
  // from creating the file. It has its own message and an error icon, unlike a failed write.
  const QString path = Path("no-such-folder/page.html");
  SaveAs(*window_, path);
  QCOMPARE(NewBoxes(), QStringList("Cannot create file " + path + "."));
  QCOMPARE(app_.User().Boxes().back().icon, platform::MessageIcon::Error);
  QCOMPARE(Entries(), QStringList());
}

void PagewellSaveTest::unsettableCharsetIsIgnored() {
  const auto other = NewPagewell("no-such-charset");
  other->show();
  QVERIFY(QTest::qWaitForWindowExposed(other.get()));
  SetPage(*other, "<p>中文</p>");
  SaveAs(*other, Path("page.html"));
  QCOMPARE(NewBoxes(), QStringList());
  // Written in the character set the blank page has.
  const QByteArray saved = ReadBytes(Path("page.html"));
  QCOMPARE(saved, DocumentSave(*other));
  QVERIFY(saved.contains("charset=UTF-8"));
  // The literal is compared as UTF-8 bytes. UTF-8 has both characters, so no references are
  // needed.
  QVERIFY(saved.contains("<p>中文</p>"));
}

void PagewellSaveTest::closingAsksOnlyWithUnsavedChanges() {
  const auto other = NewPagewell();
  other->show();
  QVERIFY(QTest::qWaitForWindowExposed(other.get()));
  // Untouched since start-up: closes at once.
  QVERIFY(other->close());
  QCOMPARE(NewBoxes(), QStringList());

  // close() hides the window without destroying it, so the same object can be shown and closed
  // again.
  other->show();
  SetPage(*other, "<p>work</p>");
  app_.User().AnswerMessageBox(MessageButton::Cancel);
  QVERIFY(!other->close());
  QVERIFY(other->isVisible());
  QCOMPARE(NewBoxes(), QStringList(kLeaveUnsaved));
  const platform::MessageBoxRequest& box = app_.User().Boxes().back();
  QCOMPARE(box.owner, other.get());
  QCOMPARE(box.title, app_.Application().Title());
  QCOMPARE(box.defaultButton, MessageButton::Cancel);
  // The outer parentheses keep the comma in the braces from splitting the macro's arguments.
  QCOMPARE(box.buttons, (std::vector<MessageButton>{MessageButton::Ok, MessageButton::Cancel}));

  // Saved: closes at once.
  SaveAs(*other, Path("work.html"));
  QVERIFY(other->close());
  // Still the one box from the refused close, so neither the save nor this close asked anything.
  QCOMPARE(NewBoxes().size(), 1);

  // Changed again, and leaving without saving is confirmed.
  other->show();
  SetPage(*other, "<p>more work</p>");
  app_.User().AnswerMessageBox(MessageButton::Ok);
  QVERIFY(other->close());
  QCOMPARE(NewBoxes().size(), 2);
  // The main window is a different one and still open, so closing this window does not end the
  // program.
  QVERIFY(!app_.Application().Terminated());
}

WEBENGINE_TEST_MAIN(PagewellSaveTest)
#include "PagewellSaveTest.moc"
