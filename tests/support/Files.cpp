// Whole-file helpers for window tests.
#include "tests/support/Files.h"

#include <QFile>
#include <QTest>

namespace testsupport {

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed check returns from this helper only: the test is marked failed, but its caller runs
  // on.
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  // An unreadable file gives the same result as an empty one.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace testsupport
