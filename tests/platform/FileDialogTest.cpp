// The open and save dialogs as the windows declare them: the filter in Qt's form, the default
// extension and the memory of the last file chosen.
#include <QTest>

#include <memory>

#include "platform/FileDialog.h"
#include "tests/support/TestApplication.h"

using platform::FileDialog;
using platform::FileDialogKind;

// Checks the dialog wrapper without opening a window: the test application records every request
// made in these tests and hands back answers queued beforehand. The tests set properties, call
// Execute and then read the recorded request or the remembered file name. Two free functions are
// checked as well, one converting filters and one pair converting paths.
class FileDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A new application for each test starts with no recorded dialogs and no queued answers, which
  // the counts below rely on.
  void init() { app_ = std::make_unique<testsupport::TestApplication>(); }
  void cleanup() { app_.reset(); }

  void qtNameFilter_data();
  void qtNameFilter();
  void request_data();
  void request();
  void remembersLastFile();
  void filePathRoundTrip();

 private:
  std::unique_ptr<testsupport::TestApplication> app_;
};

void FileDialogTest::qtNameFilter_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("qtFilter");
  // Qt reads the patterns from the brackets, so a description that already shows them is kept as
  // it is. "Texts" below has none and gets " (*.txt)" appended.
  QTest::newRow("pattern shown in the description") << "Text File(*.txt)|*.txt"
                                                    << "Text File(*.txt)";
  QTest::newRow("chinese description") << "文本文件(*.txt)|*.txt"
                                       << "文本文件(*.txt)";
  QTest::newRow("pattern not shown") << "Texts|*.txt"
                                     << "Texts (*.txt)";
  // Descriptions and patterns alternate between the bars. Semicolons within a pattern list become
  // spaces, and the two resulting entries are joined by a double semicolon.
  QTest::newRow("two entries, several patterns") << "Lists|*.txt;*.lst|Logs(*.log)|*.log"
                                                 << "Lists (*.txt *.lst);;Logs(*.log)";
  QTest::newRow("empty") << ""
                         << "";
}

void FileDialogTest::qtNameFilter() {
  QFETCH(QString, filter);
  QFETCH(QString, qtFilter);
  QCOMPARE(platform::QtNameFilter(filter), qtFilter);
}

void FileDialogTest::request_data() {
  QTest::addColumn<QString>("defaultExt");
  QTest::addColumn<QString>("suffix");
  QTest::newRow("without dot") << "txt"
                               << "txt";
  // Qt's suffix has no dot, so a leading one is dropped.
  QTest::newRow("with dot") << ".txt"
                            << "txt";
}

void FileDialogTest::request() {
  QFETCH(QString, defaultExt);
  QFETCH(QString, suffix);
  QWidget owner;
  FileDialog dialog(FileDialogKind::Save, &owner);
  dialog.SetFilter("Text File(*.txt)|*.txt");
  dialog.SetDefaultExt(defaultExt);
  dialog.SetFolderMustExist(true);
  // No answer is queued and the result is ignored; only the request it leaves behind matters here.
  dialog.Execute();

  // Guards the call to front(), which needs at least one entry.
  QCOMPARE(app_->User().Dialogs().size(), 1u);
  const platform::FileDialogRequest& asked = app_->User().Dialogs().front();
  QCOMPARE(asked.kind, FileDialogKind::Save);
  QCOMPARE(asked.owner, &owner);
  QCOMPARE(asked.nameFilter, QString("Text File(*.txt)"));
  QCOMPARE(asked.defaultSuffix, suffix);
  QVERIFY(asked.folderMustExist);
  // Never set above, so this checks that it is off by default and not switched on by the folder
  // option.
  QVERIFY(!asked.fileMustExist);
  QVERIFY(asked.title.isEmpty());
}

void FileDialogTest::remembersLastFile() {
  FileDialog dialog(FileDialogKind::Open, nullptr);
  auto& user = app_->User();
  user.AnswerFileDialog("/data/first.txt");
  // An answer without a value stands for a cancelled dialog. The answers are used up in the order
  // they are queued.
  user.AnswerFileDialog(std::nullopt);
  user.AnswerFileDialog("/data/second.txt");

  QVERIFY(dialog.Execute());
  QCOMPARE(dialog.FileName(), QString("/data/first.txt"));
  QVERIFY(!dialog.Execute());
  // Cancelling keeps the earlier name instead of clearing it.
  QCOMPARE(dialog.FileName(), QString("/data/first.txt"));
  QVERIFY(dialog.Execute());
  QCOMPARE(dialog.FileName(), QString("/data/second.txt"));

  QCOMPARE(user.Dialogs().size(), 3u);
  QCOMPARE(user.Dialogs()[0].proposedFile, QString());
  QCOMPARE(user.Dialogs()[1].proposedFile, QString("/data/first.txt"));
  // Still the first file: the cancelled second dialog changed nothing, and the second file was
  // chosen only after this proposal was made.
  QCOMPARE(user.Dialogs()[2].proposedFile, QString("/data/first.txt"));
}

void FileDialogTest::filePathRoundTrip() {
  const QString name = "/tmp/文本 list.txt";
  const std::string bytes = platform::ToFilePath(name);
  // The path's bytes must be UTF-8, with the space and the Chinese characters intact.
  QCOMPARE(QByteArray::fromStdString(bytes), name.toUtf8());
  QCOMPARE(platform::FromFilePath(bytes), name);
}

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
