// Uniqline's window driven through its buttons, with a fake user answering the dialogs and
// reading the boxes: open, run and save against small fixture files.
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "hashtable/HashTable.h"
#include "linetools/uniqline/uUniqline.h"
#include "platform/GlyphButton.h"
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

// Clicks the form's own buttons and compares the progress bar, the message boxes and the bytes on
// disk with what is expected. Qt Test calls init before and cleanup after each data row, so no row
// sees the window, table or bar left by another. A slot ending in _data supplies the rows for the
// slot of the same name without that ending. Answers for the fake user are queued before the click
// that brings up the dialog, because click() returns after the handler has finished. The usual
// path is Fixture, Open, Run, SaveTo, then a byte comparison of the saved file.
class UniqlineWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();

  void runAndSave_data();
  void runAndSave();
  void progress_data();
  void progress();
  void busyDuringRun();
  void pathNamingNoFile_data();
  void pathNamingNoFile();
  void openAfterRunEmptiesTable();
  void nothingToSave();
  void overwrite_data();
  void overwrite();
  void cancelledSaveDialog();
  void unreadableInput_data();
  void unreadableInput();
  void saveFailure_data();
  void saveFailure();
  void outOfMemory();
  void dialogs();
  void closeDuringRun_data();
  void closeDuringRun();
  void commandLine();
  void infoOptions_data();
  void infoOptions();
  void drop_data();
  void drop();

 private:
  void Open(const QString& path);
  void Run();
  void SaveTo(const QString& path);
  // Puts a file with these bytes into the window's own folder and returns its path. Tests that
  // list the folder count on finding just their fixtures and saved files there.
  QString Fixture(const QString& name, const QByteArray& bytes) {
    return window_->Fixture(name, bytes);
  }
  testsupport::FakePrompts& User() { return window_->User(); }

  // Owns the window, the fake user and the test folder for the length of one data row.
  std::unique_ptr<testsupport::WindowUnderTest<TForm1>> window_;
  // Borrowed from window_, so it is valid between init and cleanup and must not be deleted here.
  TForm1* form_ = nullptr;
};

// A failed QVERIFY here makes Qt Test skip the test function, so the test bodies can use form_
// without checking it.
void UniqlineWindowTest::init() {
  window_ = std::make_unique<testsupport::WindowUnderTest<TForm1>>();
  form_ = window_->Form();
  QVERIFY(window_->Ready());
}

// The borrowed pointer is cleared before its owner goes, so it does not dangle between two rows.
void UniqlineWindowTest::cleanup() {
  form_ = nullptr;
  window_.reset();
}

// Queues the answer first, because the dialog asks for it inside click(). Opening picks the path
// and empties the table but runs nothing; Run is a separate step.
void UniqlineWindowTest::Open(const QString& path) {
  User().AnswerFileDialog(path);
  form_->btnOpen1->click();
}

// Returns once the run has ended and its message box has been answered, so callers can compare
// results on the next line. The run serves the event loop in between, which is how timers and
// signals reach the window in the middle of it.
void UniqlineWindowTest::Run() {
  form_->btnGo->click();
}

// The queued path stays unused when there is no result, since the window then warns without
// showing a dialog.
void UniqlineWindowTest::SaveTo(const QString& path) {
  User().AnswerFileDialog(path);
  form_->btnSave->click();
}

// The lists name the distinct lines, not their order of first appearance: a, b here and b, a, b in
// the overwrite test both expect SavedForm of a and b.
void UniqlineWindowTest::runAndSave_data() {
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QList<QByteArray>>("distinctLines");

  QTest::newRow("first and third line equal")
      << QByteArray("apple\r\nbanana\r\napple\r\n") << QList<QByteArray>{"apple", "banana"};
  // Five lines give four entries, because the fifth alone repeats an earlier one, the second.
  QTest::newRow("case and outer spaces count")
      << QByteArray("Line\r\nline\r\n line\r\nline \r\nline\r\n")
      << QList<QByteArray>{"Line", "line", " line", "line "};
  QTest::newRow("empty lines dropped, spaces kept")
      << QByteArray("\r\n   \r\n\r\nx\r\n   \r\n") << QList<QByteArray>{"   ", "x"};
  QTest::newRow("last line without break") << QByteArray("a\r\nb") << QList<QByteArray>{"a", "b"};
  // CR, LF and CR LF each end a line. After d, LF ends the line and the CR then ends an empty one;
  // after e, CR ends the line and CR LF ends another empty one. Both empty lines are dropped,
  // which leaves five.
  QTest::newRow("mixed breaks, LF CR gives an empty line")
      << QByteArray("a\rb\nc\r\nd\n\re\r\r\n") << QList<QByteArray>{"a", "b", "c", "d", "e"};
  // The length 11 is given because the constructor would otherwise stop at the NUL. The line b is
  // kept up to the NUL, and neither c nor the d on the following line is reached.
  QTest::newRow("text ends at NUL")
      << QByteArray("a\r\nb\0c\r\nd\r\n", 11) << QList<QByteArray>{"a", "b"};
  // The mark's three bytes make the first a differ from the second, so both are kept. The literals
  // are split because a hex escape takes in all hex digits after it, and the letter a is one.
  QTest::newRow("byte-order mark stays in the first line") << QByteArray(
                                                                  "\xEF\xBB\xBF"
                                                                  "a\r\na\r\n")
                                                           << QList<QByteArray>{
                                                                  "\xEF\xBB\xBF"
                                                                  "a",
                                                                  "a"};
  // Lines are compared as raw bytes with no decoding, so the repeated four-byte line is found
  // whatever its encoding.
  QTest::newRow("double-byte text as bytes")
      << QByteArray("\xD6\xD0\xCE\xC4\r\nabc\r\n\xD6\xD0\xCE\xC4\r\n")
      << QList<QByteArray>{"\xD6\xD0\xCE\xC4", "abc"};
  // A finished run over an empty file counts as a result: the save still ends with OK!, unlike a
  // save before any run.
  QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
}

void UniqlineWindowTest::runAndSave() {
  QFETCH(QByteArray, input);
  QFETCH(QList<QByteArray>, distinctLines);
  const QString inputPath = Fixture("in.txt", input);
  const QString outputPath = window_->Path("out.txt");

  Open(inputPath);
  QCOMPARE(form_->edtFile1->text(), inputPath);
  Run();
  SaveTo(outputPath);

  QCOMPARE(ReadBytes(outputPath), SavedForm(distinctLines));
  // OK comes from the run and OK! from the save. No replace question stands between them, because
  // out.txt does not exist yet.
  QCOMPARE(User().BoxTexts(), (QStringList{"OK", "OK!"}));
  for (const platform::MessageBoxRequest& box : User().Boxes()) {
    QCOMPARE(box.title, window_->Application().Title());
    QCOMPARE(box.icon, MessageIcon::None);
    QCOMPARE(box.buttons, std::vector<MessageButton>{MessageButton::Ok});
  }

  // Saving leaves the table as it is: the same result again, elsewhere.
  const QString secondPath = window_->Path("again.txt");
  SaveTo(secondPath);
  QCOMPARE(ReadBytes(secondPath), ReadBytes(outputPath));
}

void UniqlineWindowTest::progress_data() {
  QTest::addColumn<int>("lineCount");
  QTest::addColumn<QList<int>>("barValues");

  QTest::newRow("one line") << 1 << QList<int>{100};
  // Percentages are rounded down: 1 of 3 lines gives 33, 2 of 3 gives 66, and the last line gives
  // 100.
  QTest::newRow("three lines") << 3 << QList<int>{33, 66, 100};
  // With 200 lines one line is half a percent, and the bar signals when its whole number changes,
  // so 200 lines give the 100 values 1 to 100.
  QList<int> everySecondLine;
  for (int percent = 1; percent <= 100; ++percent) everySecondLine << percent;
  QTest::newRow("200 lines") << 200 << everySecondLine;
  // With no lines the bar stays at 0 and sends no signal.
  QTest::newRow("empty file") << 0 << QList<int>{};
}

void UniqlineWindowTest::progress() {
  QFETCH(int, lineCount);
  QFETCH(QList<int>, barValues);
  QByteArray input;
  for (int i = 0; i < lineCount; ++i) input += "line " + QByteArray::number(i) + "\r\n";
  Open(Fixture("in.txt", input));

  // Attached after Open, so the spy records changes made by the run alone.
  QSignalSpy changes(form_->ProgressBar, &QProgressBar::valueChanged);
  Run();
  QCOMPARE(ValuesOf(changes), barValues);
  QCOMPARE(form_->ProgressBar->value(), lineCount > 0 ? 100 : 0);

  // The next run over the same file starts the bar from 0 again.
  changes.clear();
  Run();
  // The bar stands at 100 after the first run, so setting it back to 0 is itself a change and
  // comes first. After an empty file it is still at 0, and there is nothing to signal.
  QCOMPARE(ValuesOf(changes), lineCount > 0 ? QList<int>{0} + barValues : QList<int>{});
}

void UniqlineWindowTest::busyDuringRun() {
  Open(Fixture("in.txt", "a\r\nb\r\nc\r\n"));
  const QString pathBefore = form_->edtFile1->text();
  QList<bool> enabledDuringRun;
  // Shows that the timer fired at all. Run() blocks until the run ends, so the timer can fire in
  // time only if the run hands control to the event loop.
  bool posted = false;
  // Runs at the run's first hand-over to the event loop.
  QTimer::singleShot(0, form_, [&] {
    posted = true;
    enabledDuringRun = {form_->btnOpen1->isEnabled(), form_->btnGo->isEnabled(),
                        form_->btnSave->isEnabled(), form_->edtFile1->isEnabled()};
  });
  QList<bool> enabledAtMessage;
  // Reads the buttons while the run's closing box is still up, to show that they are enabled
  // before the box appears and not after it is answered.
  User().WhileBoxShown([&](const platform::MessageBoxRequest&) {
    enabledAtMessage = {form_->btnOpen1->isEnabled(), form_->btnGo->isEnabled(),
                        form_->btnSave->isEnabled()};
  });
  Run();

  QVERIFY(posted);
  // The three buttons are off during the run, while the path box, the fourth value, stays enabled.
  QCOMPARE(enabledDuringRun, (QList<bool>{false, false, false, true}));
  QCOMPARE(enabledAtMessage, (QList<bool>{true, true, true}));
  QCOMPARE(form_->edtFile1->text(), pathBefore);
}

void UniqlineWindowTest::pathNamingNoFile_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("nothing opened") << "none";
  QTest::newRow("file removed after opening") << "removed";
  QTest::newRow("a folder") << "folder";
}

void UniqlineWindowTest::pathNamingNoFile() {
  QFETCH(QString, how);
  QString path;
  if (how != "none") {
    // A finished run first, so the table and the bar hold something to lose.
    const QString inputPath = Fixture("in.txt", "a\r\nb\r\n");
    Open(inputPath);
    Run();
    path = inputPath;
    if (how == "removed")
      QVERIFY(QFile::remove(inputPath));
    else
      form_->edtFile1->setText(path = window_->FolderPath());
  }
  // After a finished run this is 100. The failing run must stop before it resets the bar, so the
  // value has to be the same afterwards.
  const int barBefore = form_->ProgressBar->value();
  // The earlier run has already left its OK box, so the comparison below starts from this index
  // and sees the new box alone.
  const qsizetype boxesBefore = User().Boxes().size();

  Run();
  QCOMPARE(User().BoxTexts().mid(boxesBefore),
           QStringList{platform::ErrorBoxText("Cannot open file " + path)});
  QCOMPARE(User().Boxes().back().icon, MessageIcon::Error);
  QCOMPARE(form_->ProgressBar->value(), barBefore);
  QVERIFY(form_->btnOpen1->isEnabled() && form_->btnGo->isEnabled() && form_->btnSave->isEnabled());

  // The last run's result is still there to save.
  const QString outputPath = window_->Path("out.txt");
  // With nothing opened there was no earlier run, so the save creates no file. In the other rows
  // the table still holds a and b from the run before the failure.
  SaveTo(outputPath);
  if (how == "none")
    QVERIFY(!QFileInfo::exists(outputPath));
  else
    QCOMPARE(ReadBytes(outputPath), SavedForm({"a", "b"}));
}

void UniqlineWindowTest::openAfterRunEmptiesTable() {
  Open(Fixture("in.txt", "a\r\nb\r\n"));
  Run();
  QCOMPARE(form_->ProgressBar->value(), 100);
  // Choosing another file drops the old result at once, so lines of in.txt cannot be saved while
  // other.txt is shown.
  Open(Fixture("other.txt", "c\r\n"));
  QCOMPARE(form_->ProgressBar->value(), 0);

  // The table is empty, which is no result: the save says so instead of writing an empty file.
  const QString outputPath = Fixture("out.txt", "keep me\r\n");
  SaveTo(outputPath);
  QCOMPARE(ReadBytes(outputPath), QByteArray("keep me\r\n"));
  QCOMPARE(User().BoxTexts().back(), QString("还没有结果可以保存,请先运行。"));
}

void UniqlineWindowTest::nothingToSave() {
  // Before any run, the chosen file (here the input itself) is left as it is, and no dialog asks.
  const QString inputPath = Fixture("in.txt", "a\r\n");
  Open(inputPath);
  // Open has already shown one dialog, so the count is compared with this value and not with zero.
  const qsizetype dialogsBefore = User().Dialogs().size();
  SaveTo(inputPath);

  QCOMPARE(ReadBytes(inputPath), QByteArray("a\r\n"));
  QCOMPARE(User().Dialogs().size(), dialogsBefore);
  QCOMPARE(User().Boxes().size(), 1u);
  const platform::MessageBoxRequest& box = User().Boxes().front();
  QCOMPARE(box.text, QString("还没有结果可以保存,请先运行。"));
  QCOMPARE(box.icon, MessageIcon::Warning);
  QCOMPARE(box.title, window_->Application().Title());
  QCOMPARE(box.buttons, std::vector<MessageButton>{MessageButton::Ok});
}

void UniqlineWindowTest::overwrite_data() {
  QTest::addColumn<MessageButton>("answer");
  QTest::addColumn<bool>("ontoInput");
  QTest::addColumn<bool>("replaced");
  QTest::newRow("cancel") << MessageButton::Cancel << false << false;
  QTest::newRow("ok") << MessageButton::Ok << false << true;
  // The table holds the lines in memory once the run is done, so the input file itself can be
  // replaced by the result.
  QTest::newRow("ok, onto the input file") << MessageButton::Ok << true << true;
}

void UniqlineWindowTest::overwrite() {
  QFETCH(MessageButton, answer);
  QFETCH(bool, ontoInput);
  QFETCH(bool, replaced);
  const QByteArray input("b\r\na\r\nb\r\n");
  const QString inputPath = Fixture("in.txt", input);
  const QString outputPath = ontoInput ? inputPath : Fixture("out.txt", "keep me\r\n");
  // Read before the save, so the cancel row can show that the target was left byte for byte as it
  // was.
  const QByteArray before = ReadBytes(outputPath);
  Open(inputPath);
  Run();

  User().AnswerFileDialog(outputPath);
  // Queued after Run, so that it goes to the replace question and not to the run's own OK box.
  User().AnswerMessageBox(answer);
  form_->btnSave->click();

  // The boxes are the run's OK, the replace question and, if the file was replaced, OK!. That
  // makes three, or two after a cancel, with the question at index 1 in both cases.
  QCOMPARE(User().Boxes().size(), replaced ? 3u : 2u);
  testsupport::CheckReplaceQuestion(User().Boxes().at(1), form_);
  if (replaced) {
    QCOMPARE(User().Boxes().at(2).text, QString("OK!"));
    QCOMPARE(ReadBytes(outputPath), SavedForm({"a", "b"}));
  } else {
    QCOMPARE(ReadBytes(outputPath), before);
  }
}

void UniqlineWindowTest::cancelledSaveDialog() {
  Open(Fixture("in.txt", "a\r\n"));
  Run();
  // No path stands for a cancelled dialog. The save must then end quietly, with no box and no new
  // file.
  User().AnswerFileDialog(std::nullopt);
  form_->btnSave->click();
  QCOMPARE(User().BoxTexts(), QStringList{"OK"});
  QCOMPARE(QDir(window_->FolderPath()).entryList(QDir::Files), QStringList{"in.txt"});
}

void UniqlineWindowTest::unreadableInput_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("socket") << "socket";
  QTest::newRow("no read permission") << "permission";
  QTest::newRow("read fails after open") << "read error";
}

void UniqlineWindowTest::unreadableInput() {
  QFETCH(QString, kind);
  QString path = window_->Path("unreadable.txt");
  QString message = "Cannot open file " + path + ".";
  // Declared outside the branch so that the socket lives until the run has tried to open its path.
  std::unique_ptr<SocketFile> socket;
  if (kind == "read error") {
    // Opens for anyone; reading this process's memory from address 0 fails.
    path = "/proc/self/mem";
    message = "Cannot read file /proc/self/mem: Input/output error.";
  } else if (kind == "socket") {
    socket = std::make_unique<SocketFile>(path);
    QVERIFY(socket->Bound());
  } else {
    // Root passes permission checks, so the file would open and the expected error would not come.
    if (geteuid() == 0) QSKIP("root reads files whatever their permissions");
    WriteBytes(path, "a\r\n");
    // The owner keeps write permission alone, so the file exists but opening it for reading fails.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
  }
  Open(path);
  Run();

  QCOMPARE(User().Boxes().size(), 1u);
  const platform::MessageBoxRequest& box = User().Boxes().front();
  QCOMPARE(box.text, message);
  QCOMPARE(box.title, window_->Application().Title());
  QCOMPARE(box.icon, MessageIcon::Error);
  QCOMPARE(box.buttons, std::vector<MessageButton>{MessageButton::Ok});
  // A failed run must switch the buttons back on, or the window could not be used again.
  QVERIFY(form_->btnOpen1->isEnabled());
  QVERIFY(form_->btnGo->isEnabled());
  QVERIFY(form_->btnSave->isEnabled());
}

void UniqlineWindowTest::saveFailure_data() {
  // These rows must define the QString column "where", which saveFailure fetches by name.
  testsupport::AddFailingSaveRows();
}

void UniqlineWindowTest::saveFailure() {
  QFETCH(QString, where);
  const QString inputPath = Fixture("in.txt", "a\r\nb\r\n");
  const QString existingPath = Fixture("out.txt", "keep me\r\n");
  Open(inputPath);
  Run();

  const testsupport::FailingSave failing =
      testsupport::FailingSaveTo(where, inputPath, existingPath);
  // Empty unless the row needs a limit. Being optional, it can start just before the save and end
  // right after it.
  std::optional<ResourceLimit> limit;
  // Files may then grow to 2 bytes at most, so writing the result fails partway, after the target
  // has been chosen and confirmed.
  if (failing.sizeLimited) QVERIFY(limit.emplace(RLIMIT_FSIZE, 2).Set());
  SaveTo(failing.outputPath);  // an existing target is confirmed by the fake user's default answer
  // The limit applies to the whole process, so it must end before the second save below, which has
  // to succeed. For rows without a limit this does nothing.
  limit.reset();

  QCOMPARE(User().Boxes().back().text, failing.message);
  QCOMPARE(User().Boxes().back().icon, MessageIcon::Error);
  // Both the input and the existing target must keep their bytes, so a failed save may not start
  // by emptying its target.
  QCOMPARE(ReadBytes(inputPath), QByteArray("a\r\nb\r\n"));
  QCOMPARE(ReadBytes(existingPath), QByteArray("keep me\r\n"));
  // No temporary file left beside the target.
  QCOMPARE(QDir(window_->FolderPath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
           (QStringList{"in.txt", "out.txt"}));
  QVERIFY(form_->btnOpen1->isEnabled() && form_->btnGo->isEnabled() && form_->btnSave->isEnabled());
  // The table is still there for a save that can succeed.
  const QString againPath = window_->Path("again.txt");
  SaveTo(againPath);
  QCOMPARE(ReadBytes(againPath), SavedForm({"a", "b"}));
}

void UniqlineWindowTest::outOfMemory() {
  if (testsupport::kAddressSanitizer)
    QSKIP("the address sanitizer maps its own memory past the limit");
  // Loading a file asks for its whole size at once; this sparse one is far more than the limit
  // below leaves.
  const QString hugePath = window_->Path("huge.txt");
  if (!testsupport::MakeHugeSparseFile(hugePath))
    QSKIP("this file system keeps no sparse file of 64 GB");
  Open(hugePath);
  {
    // The limit is what the process uses now plus 512 MB, so the margin does not depend on how
    // much Qt has already mapped. A 64 GB request cannot fit. The block ends the limit before the
    // second run needs memory.
    const ResourceLimit limit(RLIMIT_AS, ResourceLimit::AddressSpaceInUse() + (rlim_t{512} << 20));
    QVERIFY(limit.Set());
    Run();
  }
  QCOMPARE(User().BoxTexts(),
           QStringList{"Cannot read file " + hugePath + ": Cannot allocate memory."});
  QCOMPARE(User().Boxes().back().icon, MessageIcon::Error);
  QVERIFY(form_->btnOpen1->isEnabled() && form_->btnGo->isEnabled() && form_->btnSave->isEnabled());

  // The window goes on.
  Open(Fixture("in.txt", "b\r\na\r\nb\r\n"));
  Run();
  const QString outputPath = window_->Path("out.txt");
  SaveTo(outputPath);
  QCOMPARE(ReadBytes(outputPath), SavedForm({"a", "b"}));
  // Skips the error box of the first run. The second run and its save report as usual.
  QCOMPARE(User().BoxTexts().mid(1), (QStringList{"OK", "OK!"}));
}

void UniqlineWindowTest::dialogs() {
  const QString inputPath = Fixture("in.txt", "a\r\n");
  Open(inputPath);
  // The same file is opened twice so that the second dialog shows what the first choice left as
  // its proposal.
  Open(inputPath);
  User().AnswerFileDialog(std::nullopt);
  form_->btnOpen1->click();
  Run();
  SaveTo(window_->Path("out.txt"));
  User().AnswerFileDialog(std::nullopt);
  form_->btnSave->click();

  const std::vector<platform::FileDialogRequest>& asked = User().Dialogs();
  // Three open dialogs come first, at 0 to 2, then two save dialogs, at 3 and 4. Cancelled dialogs
  // are counted too.
  QCOMPARE(asked.size(), 5u);
  testsupport::CheckOpenDialog(asked.at(0));
  QCOMPARE(asked.at(0).proposedFile, QString());
  QCOMPARE(asked.at(1).proposedFile, inputPath);
  QCOMPARE(asked.at(2).proposedFile, inputPath);
  // A cancelled open changes nothing.
  QCOMPARE(form_->edtFile1->text(), inputPath);

  testsupport::CheckSaveDialog(asked.at(3));
  // The first save dialog proposes nothing, although an input is open. The second proposes the
  // path of the last save, so the two kinds of dialog remember their paths separately.
  QCOMPARE(asked.at(3).proposedFile, QString());
  QCOMPARE(asked.at(4).proposedFile, window_->Path("out.txt"));
}

void UniqlineWindowTest::closeDuringRun_data() {
  QTest::addColumn<int>("closeAtPercent");
  // The bar is at 0 before the run and sends no signal for it, so this row closes the window from
  // a timer instead.
  QTest::newRow("while the file loads") << 0;
  QTest::newRow("while the lines are added") << 10;
}

void UniqlineWindowTest::closeDuringRun() {
  QFETCH(int, closeAtPercent);
  // Ten million lines: seconds of work if the run went on after the close.
  Open(Fixture("in.txt", testsupport::NumberedLines(10'000'000)));
  // Below zero means the window has not been closed yet; 0 cannot serve for that, as it is the
  // bar's value in the first row.
  int barAtClose = -1;
  int changesAfterClose = 0;
  // The bar is read before the close, and setting barAtClose also makes the handler below count
  // later changes instead of closing again.
  const auto close = [&] {
    barAtClose = form_->ProgressBar->value();
    form_->close();
  };
  if (closeAtPercent == 0) QTimer::singleShot(0, form_, close);  // the load's first pause
  // The signal arrives inside the run's own update of the bar, so the close happens in the middle
  // of the work. In the second row 1 to 9 pass by, 10 closes the window, and an 11 would be
  // counted as a change after the close.
  connect(form_->ProgressBar, &QProgressBar::valueChanged, form_, [&](int percent) {
    if (barAtClose >= 0)
      ++changesAfterClose;
    else if (percent == closeAtPercent)
      close();
  });
  Run();

  QVERIFY(window_->Application().Terminated());
  QVERIFY(!form_->isVisible());
  QCOMPARE(barAtClose, closeAtPercent);
  // The run stopped at its next hand-over to the loop: not one more line went by.
  QCOMPARE(changesAfterClose, 0);
  // A closed run ends without a word: neither OK nor an error is shown.
  QCOMPARE(User().Boxes().size(), 0u);
}

void UniqlineWindowTest::commandLine() {
  const QString inputPath = Fixture("in.txt", "b\r\na\r\nb\r\n");
  form_->OpenFromCommandLine({inputPath});
  QCOMPARE(form_->edtFile1->text(), inputPath);
  // Nothing runs by itself; the open dialog proposes the file, as if it had been chosen there.
  QCOMPARE(User().Boxes().size(), 0u);
  QCOMPARE(form_->ProgressBar->value(), 0);
  // The dialog is cancelled because it is opened just to read its proposal, and the path must stay
  // for the run below.
  User().AnswerFileDialog(std::nullopt);
  form_->btnOpen1->click();
  QCOMPARE(User().Dialogs().back().proposedFile, inputPath);

  Run();
  const QString outputPath = window_->Path("out.txt");
  SaveTo(outputPath);
  QCOMPARE(ReadBytes(outputPath), SavedForm({"a", "b"}));
}

void UniqlineWindowTest::infoOptions_data() {
  testsupport::AddInfoOptionRows("uniqline", "[FILE]", CORVANE_VERSION, 1);
}

void UniqlineWindowTest::infoOptions() {
  testsupport::CheckInfoOption(UNIQLINE_PATH);
}

void UniqlineWindowTest::drop_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("what");
  // True when the window ends up with the dropped file as its path.
  QTest::addColumn<bool>("taken");
  QTest::newRow("on the path box") << "path box"
                                   << "file" << true;
  QTest::newRow("on the progress bar") << "progress bar"
                                       << "file" << true;
  QTest::newRow("on a button") << "button"
                               << "file" << true;
  QTest::newRow("on the window") << "panel"
                                 << "file" << true;
  QTest::newRow("two files: the first") << "path box"
                                        << "two files" << true;
  QTest::newRow("a folder") << "path box"
                            << "folder" << false;
  QTest::newRow("during a run") << "path box"
                                << "file during a run" << false;
}

void UniqlineWindowTest::drop() {
  QFETCH(QString, target);
  QFETCH(QString, what);
  QFETCH(bool, taken);
  // A row's target must be one of these four words. For another word the lookup gives a null
  // widget, which the drop would then use.
  const QMap<QString, QWidget*> targets = {{"path box", form_->edtFile1},
                                           {"progress bar", form_->ProgressBar},
                                           {"button", form_->btnGo},
                                           {"panel", form_->Panel1}};
  QWidget* widget = targets.value(target);
  // A finished run first: a drop is an open, which empties the table.
  const QString oldPath = Fixture("old.txt", "x\r\n");
  Open(oldPath);
  Run();
  const QString dropped = Fixture("in.txt", "b\r\na\r\nb\r\n");
  QStringList files = {dropped};
  // The old file goes second, so the path can match the expected one only if the window takes the
  // first of the two.
  if (what == "two files") files << oldPath;
  if (what == "folder") files = {window_->FolderPath()};
  bool took = false;
  const auto dropNow = [&] {
    took = testsupport::DropFiles(widget, widget->rect().center(), files);
  };
  if (what == "file during a run") {
    // The bar is at 100 from the first run, so the second run's first change is its reset to 0,
    // and the drop lands there. The connection is single-shot because the later change to 100
    // would drop the files again.
    connect(form_->ProgressBar, &QProgressBar::valueChanged, form_, dropNow,
            Qt::SingleShotConnection);
    Run();
  } else {
    dropNow();
  }

  // During a run the window takes the drop up, as a file manager shows, and leaves it.
  if (what != "file during a run") QCOMPARE(took, taken);
  // A refused drop leaves the old path in place, both for a folder and during a run.
  QCOMPARE(form_->edtFile1->text(), taken ? dropped : oldPath);
  if (!taken) return;
  // The first run left the bar at 100, so 0 shows that the drop emptied the old result just as the
  // open button does.
  QCOMPARE(form_->ProgressBar->value(), 0);
  Run();
  const QString outputPath = window_->Path("out.txt");
  SaveTo(outputPath);
  QCOMPARE(ReadBytes(outputPath), SavedForm({"a", "b"}));
}

// Supplies main with a QApplication, which the widgets need, and runs the slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(UniqlineWindowTest)
#include "UniqlineWindowTest.moc"
