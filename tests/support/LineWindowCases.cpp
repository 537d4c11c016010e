/*
 * Supplies the failing saves as data rows and checks the requests a window made. A row carries
 * only a string, which FailingSaveTo turns into a path and the exact message expected; the Check
 * functions compare recorded requests field by field, and a mismatch ends only the helper.
 */
#include "tests/support/LineWindowCases.h"

#include <QFile>
#include <QTest>

namespace testsupport {

void AddFailingSaveRows() {
  // These strings are the keys FailingSaveTo compares; one it does not know is treated as the case
  // below a file.
  QTest::addColumn<QString>("where");
  QTest::newRow("below a file, no folder") << "below a file";
  QTest::newRow("folder of a file system that takes no files") << "/proc";
  QTest::newRow("disk full at the file-size limit") << "size limit";
  QTest::newRow("device that is always full") << "/dev/full";
}

FailingSave FailingSaveTo(const QString& where, const QString& file, const QString& existing) {
  if (where == "/proc") return {"/proc/out.txt", "Cannot create file /proc/out.txt."};
  if (where == "size limit")
    return {existing, "Cannot write file " + existing + ": File too large.", true};
  // The device opens normally and refuses the write itself, so the message says write, not create.
  if (where == "/dev/full")
    return {"/dev/full", "Cannot write file /dev/full: No space left on device."};
  // A regular file stands where a folder is needed, so the path cannot be created, even by root.
  const QString belowFile = file + "/out.txt";
  return {belowFile, "Cannot create file " + belowFile + "."};
}

bool MakeHugeSparseFile(const QString& path) {
  QFile huge(path);
  // 64 shifted by 30 is 64 GiB, which needs the 64-bit type; resizing sets the length without
  // writing the data.
  return huge.open(QIODevice::WriteOnly) && huge.resize(qint64{64} << 30);
}

void CheckOpenDialog(const platform::FileDialogRequest& open) {
  QCOMPARE(open.kind, platform::FileDialogKind::Open);
  QCOMPARE(open.nameFilter, QString("Text File(*.txt)"));
  QCOMPARE(open.defaultSuffix, QString("txt"));
  QVERIFY(open.fileMustExist && open.folderMustExist);
}

void CheckSaveDialog(const platform::FileDialogRequest& save) {
  QCOMPARE(save.kind, platform::FileDialogKind::Save);
  QCOMPARE(save.nameFilter, QString("文本文件(*.txt)"));
  QCOMPARE(save.defaultSuffix, QString("txt"));
  QVERIFY(!save.fileMustExist && save.folderMustExist);
}

void CheckReplaceQuestion(const platform::MessageBoxRequest& question, const QWidget* owner) {
  using platform::MessageButton;
  // The space at the end belongs to the expected text, and the comparison is exact.
  QCOMPARE(question.text, QString("目标文件已存在,确定替换原来的吗? "));
  QCOMPARE(question.title, QString("操作提示 "));
  QCOMPARE(question.buttons,
           (std::vector<MessageButton>{MessageButton::Ok, MessageButton::Cancel}));
  QCOMPARE(question.defaultButton, MessageButton::Ok);
  QCOMPARE(question.icon, platform::MessageIcon::None);
  QCOMPARE(question.owner, owner);
}

}  // namespace testsupport
