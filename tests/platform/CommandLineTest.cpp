// The files a window program's command line names, made absolute as the open dialog gives them;
// the refused cases and --help and --version are run on the programs themselves.
#include <QDir>
#include <QTest>

#include "platform/CommandLine.h"

class CommandLineTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void filesToOpen_data();
  void filesToOpen();
};

void CommandLineTest::filesToOpen_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("files");
  const QString here = QDir::currentPath() + "/";
  QTest::newRow("none") << QStringList{} << QStringList{};
  QTest::newRow("relative and absolute")
      << QStringList{"a.txt", "/data/b.txt"} << QStringList{here + "a.txt", "/data/b.txt"};
  QTest::newRow("a lone dash is a name") << QStringList{"-"} << QStringList{here + "-"};
  QTest::newRow("names that look like options after --")
      << QStringList{"--", "-x", "--help"} << QStringList{here + "-x", here + "--help"};
}

void CommandLineTest::filesToOpen() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, files);
  const platform::ProgramUsage usage = {"linesift", "1", "[FILE1 [FILE2]]", "", 2};
  QCOMPARE(platform::FilesToOpen(QStringList{"linesift"} + arguments, usage),
           std::optional<QStringList>(files));
}

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
