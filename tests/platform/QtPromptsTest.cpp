// Qt's real message boxes and file dialogs behind the user prompts, answered from a timer the way
// a person would: the texts, buttons and icons shown, the default suffix, no overwrite question
// of the dialog's own, a folder that must exist, where a dialog starts and how it finds icons.
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/QtPrompts.h"
#include "tests/support/Files.h"
#include "tests/support/ModalDriver.h"

using platform::FileDialogKind;
using platform::FileDialogRequest;
using platform::MessageBoxRequest;
using platform::MessageButton;
using platform::MessageIcon;

namespace {

// Types a name into the file dialog and presses its accept button.
void TypeName(QWidget* modal, const QString& name) {
  // A failed check here leaves only this helper, not the test that queued it.
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  QVERIFY(dialog);
  // This is the object name inside Qt's own dialog widget; a native system dialog would have no
  // such child.
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(edit);
  edit->setText(name);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Leaves proposedFile empty, so tests that depend on a starting folder must fill it in themselves.
FileDialogRequest SaveRequest() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.nameFilter = "文本文件(*.txt)";
  request.defaultSuffix = "txt";
  request.folderMustExist = true;
  return request;
}

}  // namespace

// The calls under test block in a modal loop, so each test first queues steps on a ModalDriver and
// only then makes the call. A step receives the modal window, reads or operates it, and ends it by
// a key, a button or a rejection. What the steps read is stored in locals and compared after the
// call returns.
class QtPromptsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void messageBox_data();
  void messageBox();
  void typedName_data();
  void typedName();
  void noOverwriteQuestion();
  void folderMustExist();
  void openDialogProposesLastFile();
  void cancelledDialog();
  void startFolder_data();
  void startFolder();
  void iconsFromNames();

 private:
  // Shared by all tests in the class, so each request has to carry everything that its result
  // depends on.
  platform::QtPrompts prompts_;
};

void QtPromptsTest::messageBox_data() {
  QTest::addColumn<QList<MessageButton>>("buttons");
  QTest::addColumn<MessageIcon>("icon");
  QTest::addColumn<int>("key");
  QTest::addColumn<MessageButton>("pressed");
  QTest::addColumn<QMessageBox::Icon>("qtIcon");
  const QList<MessageButton> okCancel{MessageButton::Ok, MessageButton::Cancel};
  QTest::newRow("enter takes the default") << okCancel << MessageIcon::None << int(Qt::Key_Return)
                                           << MessageButton::Ok << QMessageBox::NoIcon;
  QTest::newRow("escape cancels") << okCancel << MessageIcon::None << int(Qt::Key_Escape)
                                  << MessageButton::Cancel << QMessageBox::NoIcon;
  // With Ok as the only button, Qt treats it as the escape button too, so Escape reports Ok rather
  // than Cancel.
  QTest::newRow("error box, escape")
      << QList<MessageButton>{MessageButton::Ok} << MessageIcon::Error << int(Qt::Key_Escape)
      << MessageButton::Ok << QMessageBox::Critical;
}

void QtPromptsTest::messageBox() {
  QFETCH(QList<MessageButton>, buttons);
  QFETCH(MessageIcon, icon);
  QFETCH(int, key);
  QFETCH(MessageButton, pressed);
  QFETCH(QMessageBox::Icon, qtIcon);
  MessageBoxRequest request;
  // The tag at the end must appear literally, which is why the text format is compared with
  // PlainText below.
  request.text = "目标文件已存在,确定替换原来的吗? <b>";
  request.title = "操作提示 ";
  request.buttons.assign(buttons.begin(), buttons.end());
  request.icon = icon;
  request.defaultButton = MessageButton::Ok;

  testsupport::ModalDriver user;
  // Filled in while the box is open. Comparing inside the step would, on failure, leave only the
  // lambda and not the test.
  QString title, text, defaultButton;
  QMessageBox::Icon shownIcon{};
  qsizetype buttonCount = 0;
  Qt::TextFormat format{};
  user.Then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    title = box->windowTitle();
    text = box->text();
    format = box->textFormat();
    shownIcon = box->icon();
    buttonCount = box->buttons().size();
    // Without a default button the string stays empty, and the comparison with "OK" then fails
    // instead of following a null pointer.
    defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    QTest::keyClick(box, Qt::Key(key));
  });
  QCOMPARE(prompts_.ShowMessageBox(request), pressed);

  QCOMPARE(title, request.title);
  QCOMPARE(text, request.text);
  QCOMPARE(format, Qt::PlainText);
  QCOMPARE(shownIcon, qtIcon);
  QCOMPARE(buttonCount, buttons.size());
  QCOMPARE(defaultButton, QString("OK"));
}

void QtPromptsTest::typedName_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("chosen");
  QTest::newRow("no extension") << "out"
                                << "out.txt";
  // The default suffix is only for names without an extension; it neither replaces ".csv" nor is
  // added after it.
  QTest::newRow("other extension") << "out.csv"
                                   << "out.csv";
}

void QtPromptsTest::typedName() {
  QFETCH(QString, typed);
  QFETCH(QString, chosen);
  QTemporaryDir folder;
  FileDialogRequest request = SaveRequest();
  // Makes the dialog start in the temporary folder, so the bare typed name resolves there.
  request.proposedFile = folder.filePath("proposed.txt");
  testsupport::ModalDriver user;
  user.Then([&](QWidget* modal) { TypeName(modal, typed); });
  QCOMPARE(prompts_.AskFileName(request), std::optional<QString>(folder.filePath(chosen)));
}

void QtPromptsTest::noOverwriteQuestion() {
  QTemporaryDir folder;
  // The file has to exist, or there would be nothing to ask about.
  testsupport::WriteBytes(folder.filePath("exists.txt"), "x\r\n");
  FileDialogRequest request = SaveRequest();
  request.proposedFile = folder.filePath("exists.txt");
  testsupport::ModalDriver user;
  user.Then([&](QWidget* modal) { TypeName(modal, "exists.txt"); });
  user.Then([](QWidget* modal) { modal->close(); });  // fails the test below if it comes
  QCOMPARE(prompts_.AskFileName(request), std::optional<QString>(folder.filePath("exists.txt")));
  // The second step must still be waiting: only the file dialog appeared, and no question followed
  // it.
  QVERIFY(!user.Done());
}

void QtPromptsTest::folderMustExist() {
  QTemporaryDir folder;
  FileDialogRequest request = SaveRequest();
  request.proposedFile = folder.filePath("a.txt");
  testsupport::ModalDriver user;
  QString warning;
  // One call to AskFileName goes through three steps: a name in a missing folder, the warning
  // about it, and a good name typed into the dialog, which is still open.
  user.Then([&](QWidget* modal) { TypeName(modal, folder.filePath("missing/out")); });
  user.Then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    warning = box->text();
    box->accept();
  });
  // The refused name must not end the dialog, otherwise this step would have no window to work on.
  user.Then([&](QWidget* modal) { TypeName(modal, folder.filePath("out")); });
  // The suffix is added to a full path as well, so "out" comes back as "out.txt".
  QCOMPARE(prompts_.AskFileName(request), std::optional<QString>(folder.filePath("out.txt")));
  QVERIFY(warning.contains(folder.filePath("missing")));
}

void QtPromptsTest::openDialogProposesLastFile() {
  QTemporaryDir folder;
  testsupport::WriteBytes(folder.filePath("last.txt"), "x\r\n");
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.nameFilter = "Text File(*.txt)";
  request.defaultSuffix = "txt";
  request.fileMustExist = true;
  request.proposedFile = folder.filePath("last.txt");
  testsupport::ModalDriver user;
  QStringList filters;
  QString proposed;
  user.Then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    filters = dialog->nameFilters();
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(edit);
    // Read before Return is pressed, since the point is what the dialog offers without any typing.
    proposed = edit->text();
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QCOMPARE(prompts_.AskFileName(request), std::optional<QString>(folder.filePath("last.txt")));
  QCOMPARE(filters, QStringList{"Text File(*.txt)"});
  // The field holds the bare name, while the full path in the result shows that the folder was
  // taken over too.
  QCOMPARE(proposed, QString("last.txt"));
}

void QtPromptsTest::cancelledDialog() {
  testsupport::ModalDriver user;
  user.Then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  // Cancelling gives no value at all, which callers can tell apart from an empty name.
  QCOMPARE(prompts_.AskFileName(SaveRequest()), std::nullopt);
}

void QtPromptsTest::startFolder_data() {
  QTest::addColumn<QString>("proposed");
  QTest::addColumn<bool>("home");
  QTest::newRow("nothing proposed") << "" << true;
  // This text and "after /proc" are only keys that startFolder compares with; "missing/a.txt" is
  // also used as a path below the temporary folder.
  QTest::newRow("the proposed file's folder") << "in folder" << false;
  QTest::newRow("the proposed file's folder is gone") << "missing/a.txt" << true;
  // Qt on its own would start where the last dialog was, and a folder of special files there
  // once hung the next dialog for good.
  QTest::newRow("after a dialog visited /proc") << "after /proc" << true;
}

void QtPromptsTest::startFolder() {
  QFETCH(QString, proposed);
  QFETCH(bool, home);
  QTemporaryDir folder;
  testsupport::ModalDriver user;
  // Visits /proc in a first dialog and cancels it, so that Qt has a last folder to remember before
  // the dialog being tested opens.
  if (proposed == "after /proc") {
    user.Then([](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      dialog->setDirectory("/proc");
      dialog->reject();
    });
    QCOMPARE(prompts_.AskFileName(SaveRequest()), std::nullopt);
  }
  // For an empty row and for "after /proc" no file is proposed, so both expect the home folder.
  FileDialogRequest request = SaveRequest();
  if (proposed == "in folder") request.proposedFile = folder.filePath("a.txt");
  if (proposed == "missing/a.txt") request.proposedFile = folder.filePath(proposed);
  QString started;
  user.Then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    started = dialog->directory().absolutePath();
    dialog->reject();
  });
  QCOMPARE(prompts_.AskFileName(request), std::nullopt);
  // When the proposed file's folder is gone, the start is the home folder and not the nearest
  // parent that exists, which here would be the temporary folder.
  QCOMPARE(started, home ? QDir::homePath() : folder.path());
}

void QtPromptsTest::iconsFromNames() {
  QTemporaryDir folder;
  // Its first bytes say PDF, its name says nothing: only a look inside would tell.
  const QString path = folder.filePath("report");
  testsupport::WriteBytes(path, "%PDF-1.4\n");
  const QMimeDatabase mimes;
  // Matching by extension looks at the name alone, and "report" has none, so this is the type text
  // expected from the dialog.
  const QString byName = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
  // A precondition: if name and content gave the same type, the final comparison could not tell
  // which of them was used.
  QVERIFY(mimes.mimeTypeForFile(path).comment() != byName);
  FileDialogRequest request = SaveRequest();
  request.proposedFile = path;
  testsupport::ModalDriver user;
  QString shownType;
  user.Then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog && dialog->iconProvider());
    const QFileInfo info(path);
    // Asks the dialog's own provider, the one it uses for its file list, about the same file.
    shownType = dialog->iconProvider()->type(info);
    dialog->reject();
  });
  QCOMPARE(prompts_.AskFileName(request), std::nullopt);
  QCOMPARE(shownType, byName);
}

QTEST_MAIN(QtPromptsTest)
#include "QtPromptsTest.moc"
