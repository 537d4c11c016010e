// linetool's sift commands give the bytes the Linesift window saves, with and without the
// result de-duplication, on the shared fixtures.
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "linetools/linesift/uMail.h"
#include "platform/GlyphButton.h"
#include "platform/Memo.h"
#include "tests/linetools/cli/WindowAgreement.h"
#include "tests/support/Files.h"
#include "tests/support/TestApplication.h"

// Each fixture row is run through a real window and through linetool, and the bytes are compared.
// Qt Test calls sameBytes_data first, then sameBytes once per row, which covers four combinations:
// sifting by file or by keywords, each with and without de-duplication. The scratch folder is
// shared by all four and must be empty at the end.
class LinesiftAgreementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameBytes_data() { window_agreement::AddFixtureRows(); }
  void sameBytes();
};

void LinesiftAgreementTest::sameBytes() {
  QFETCH(QByteArray, file1);
  QFETCH(QByteArray, file2);
  QFETCH(QStringList, keywords);
  QTemporaryDir folder;
  QTemporaryDir scratch;
  const QString path1 = folder.filePath("1.txt");
  const QString path2 = folder.filePath("2.txt");
  const QString keywordsPath = folder.filePath("keywords.txt");
  testsupport::WriteBytes(path1, file1);
  testsupport::WriteBytes(path2, file2);
  testsupport::WriteBytes(keywordsPath, keywords.join('\n').toUtf8());

  for (const bool byKeywords : {false, true}) {
    for (const bool deduplicate : {false, true}) {
      // A new application and form for each combination keep loaded files and results from
      // carrying over.
      testsupport::TestApplication app;
      TForm1 form;
      app.Application().SetMainWindow(&form);
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      // The memo gets the same joined text that the keywords file holds in UTF-8.
      form.mem1->setPlainText(keywords.join('\n'));
      app.User().AnswerFileDialog(path1);
      form.btnOpen1->click();
      app.User().AnswerFileDialog(path2);
      form.btnOpen2->click();
      (byKeywords ? form.btnGo2 : form.btnGo1)->click();
      // Clicked after the sifting, so it acts on the result, as --uniq does.
      if (deduplicate) form.BitBtn1->click();
      const QString savedPath = folder.filePath("window.txt");
      // Removes the previous combination's file, which could otherwise pass for this one's save.
      QFile::remove(savedPath);
      app.User().AnswerFileDialog(savedPath);
      form.btnSave->click();
      const QByteArray saved = testsupport::ReadBytes(savedPath);

      QStringList arguments =
          byKeywords ? QStringList{"sift-words", path1, "--keywords-file", keywordsPath}
                     : QStringList{"sift-file", path1, path2};
      if (deduplicate) arguments << "--uniq";
      const QList<QByteArray> outputs =
          window_agreement::LinetoolOutputs(arguments, scratch.path());
      QCOMPARE(outputs.size(), 3);
      for (const QByteArray& output : outputs) QCOMPARE(output, saved);
    }
  }
  // Hidden entries are listed too, so a leftover whose name starts with a dot also fails the row.
  QVERIFY(QDir(scratch.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_MAIN(LinesiftAgreementTest)
#include "LinesiftAgreementTest.moc"
