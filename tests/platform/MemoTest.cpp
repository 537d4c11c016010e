// The memo's lines as displayed: a line wider than the memo gives one entry per displayed piece,
// also out of view and after the memo changed width, and a final line break adds no empty line.
#include <QScrollBar>
#include <QTest>

#include "platform/Memo.h"

class MemoTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup() { delete memo_; }

  void shortLines_data();
  void shortLines();
  void wrappedLine();
  void wordWiderThanMemo();
  void wrappedOutOfView();

 private:
  platform::Memo* memo_ = nullptr;
};

void MemoTest::init() {
  memo_ = new platform::Memo(nullptr);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->resize(200, 80);
  memo_->show();
  QVERIFY(QTest::qWaitForWindowExposed(memo_));
}

void MemoTest::shortLines_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("two lines") << "@ex.cn\n@mail" << QStringList{"@ex.cn", "@mail"};
  QTest::newRow("final break") << "a\n" << QStringList{"a"};
  QTest::newRow("blank lines inside") << "a\n\n  \nb" << QStringList{"a", "", "  ", "b"};
  QTest::newRow("two final breaks") << "a\n\n" << QStringList{"a", ""};
  QTest::newRow("empty") << "" << QStringList{};
}

void MemoTest::shortLines() {
  QFETCH(QString, text);
  QFETCH(QStringList, lines);
  memo_->setPlainText(text);
  QCOMPARE(memo_->LinesAsDisplayed(), lines);
}

void MemoTest::wrappedLine() {
  const QString words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
  memo_->SetLines({"first", words, "last"});
  const QStringList lines = memo_->LinesAsDisplayed();

  QVERIFY(lines.size() > 3);
  QCOMPARE(lines.front(), QString("first"));
  QCOMPARE(lines.back(), QString("last"));
  const QStringList pieces = lines.mid(1, lines.size() - 2);
  QCOMPARE(pieces.join(QString()), words);
  const QFontMetrics metrics(memo_->font());
  for (const QString& piece : pieces) {
    QVERIFY2(metrics.horizontalAdvance(piece.trimmed()) <= memo_->viewport()->width(),
             qPrintable(piece));
    // Breaks fall between words: a piece ends with the space it broke at.
    QVERIFY2(piece == pieces.back() || piece.endsWith(' '), qPrintable(piece));
  }
}

void MemoTest::wordWiderThanMemo() {
  const QString word(120, QChar('x'));
  memo_->SetLines({word});
  const QStringList lines = memo_->LinesAsDisplayed();
  QVERIFY(lines.size() > 1);
  QCOMPARE(lines.join(QString()), word);
}

void MemoTest::wrappedOutOfView() {
  QStringList lines;
  for (int i = 0; i < 60; ++i) lines << QString("line %1").arg(i);
  const QString words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
  lines << words;
  // Set while wide, read after narrowing: the line out of view has been laid out at neither
  // width yet.
  memo_->resize(800, 80);
  memo_->SetLines(lines);
  memo_->verticalScrollBar()->setValue(0);
  memo_->resize(200, 80);

  const QStringList displayed = memo_->LinesAsDisplayed();
  QVERIFY(displayed.size() > lines.size());
  QCOMPARE(displayed.mid(0, 60), lines.mid(0, 60));
  QCOMPARE(displayed.mid(60).join(QString()), words);
}

QTEST_MAIN(MemoTest)
#include "MemoTest.moc"
