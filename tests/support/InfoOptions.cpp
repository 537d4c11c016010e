// The rows and the check of a window program's information options.
#include "tests/support/InfoOptions.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace testsupport {

void AddInfoOptionRows(const QString& name, const QString& synopsis, const QString& version,
                       int maxFiles) {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");  // the start of standard output
  QTest::addColumn<QString>("err");  // a line of standard error
  const QString usage = "Usage: " + name + " " + synopsis + "\n";
  QTest::newRow("help") << QStringList{"--help"} << 0 << usage << "";
  QTest::newRow("short help after a file") << QStringList{"in.txt", "-h"} << 0 << usage << "";
  QTest::newRow("version") << QStringList{"--version"} << 0 << name + " " + version + "\n"
                           << "";
  QTest::newRow("unknown option") << QStringList{"--run"} << 2 << ""
                                  << name + ": unknown option --run\n";
  QStringList tooMany;
  for (int i = 0; i <= maxFiles; ++i) tooMany << QString("%1.txt").arg(i);
  QTest::newRow("too many files")
      << tooMany << 2 << "" << QString("%1: too many files (at most %2)\n").arg(name).arg(maxFiles);
}

void CheckInfoOption(const QString& path) {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QFETCH(QString, err);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  // Help and version must not need a display: on X11 without one, a window program could not
  // start. Wrong usage is found once Qt has taken its own options, on a display of no kind.
  environment.insert("QT_QPA_PLATFORM", exitCode == 0 ? "xcb" : "offscreen");
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(path, arguments);
  QVERIFY(program.waitForFinished(30000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), exitCode);
  const QString printed = QString::fromUtf8(program.readAllStandardOutput());
  QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.startsWith(out), qPrintable(printed));
  // Qt may note its own set-up on standard error before the program's message.
  const QString reported = QString::fromUtf8(program.readAllStandardError());
  QVERIFY2(err.isEmpty() ? reported.isEmpty() : reported.contains(err), qPrintable(reported));
}

}  // namespace testsupport
