// linetool uniq gives the bytes the Uniqline window saves, on the shared fixtures.
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "linetools/uniqline/uUniqline.h"
#include "platform/GlyphButton.h"
#include "tests/linetools/cli/WindowAgreement.h"
#include "tests/support/Files.h"
#include "tests/support/TestApplication.h"

// Plays a user's session in the Uniqline window: it opens a file, runs, saves, and reads the saved
// bytes back. The same input then goes through linetool uniq in each of its three ways of running,
// and each output must equal the window's bytes. The rows come from the shared fixtures plus one
// crowded bucket.
class UniqlineAgreementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameBytes_data();
  void sameBytes();
};

void UniqlineAgreementTest::sameBytes_data() {
  // Declares the three columns, so it must come before the extra row, which fills all three
  // although only file1 is fetched.
  window_agreement::AddFixtureRows();
  // Past what one part may hold under linetool's smallest limit: the bucket is split by bytes.
  QTest::newRow("one bucket past a part's memory")
      << window_agreement::Bytes(linetool_fixtures::CrowdedBuckets(13, 1, 125000)) << QByteArray()
      << QStringList();
}

void UniqlineAgreementTest::sameBytes() {
  QFETCH(QByteArray, file1);
  QTemporaryDir folder;
  QTemporaryDir scratch;
  testsupport::TestApplication app;
  TForm1 form;
  app.Application().SetMainWindow(&form);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  const QString input = folder.filePath("in.txt");
  testsupport::WriteBytes(input, file1);
  app.User().AnswerFileDialog(input);
  form.btnOpen1->click();
  form.btnGo->click();
  app.User().AnswerFileDialog(folder.filePath("window.txt"));
  form.btnSave->click();
  const QByteArray saved = testsupport::ReadBytes(folder.filePath("window.txt"));

  const QList<QByteArray> outputs =
      window_agreement::LinetoolOutputs({"uniq", input}, scratch.path());
  // A failed linetool run yields an empty list, which the loop below would pass without comparing
  // anything.
  QCOMPARE(outputs.size(), 3);
  for (const QByteArray& output : outputs) QCOMPARE(output, saved);
  QVERIFY(QDir(scratch.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_MAIN(UniqlineAgreementTest)
#include "UniqlineAgreementTest.moc"
