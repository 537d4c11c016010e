// The tool bar places its items at fixed offsets below its edge and wraps them into further
// rows when the bar is narrower than they are, growing to hold the rows.
#include <QTest>

#include "platform/ToolBar.h"

class ToolBarTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void placesItemsByWidth_data();
  void placesItemsByWidth();

 private:
  std::vector<QWidget*> FillBar(platform::ToolBar& bar);
};

std::vector<QWidget*> ToolBarTest::FillBar(platform::ToolBar& bar) {
  std::vector<QWidget*> items;
  for (const int width : {100, 40, 8, 23, 23}) {
    items.push_back(new QWidget(&bar));
    bar.AddItem(items.back(), width);
  }
  return items;
}

void ToolBarTest::placesItemsByWidth_data() {
  QTest::addColumn<int>("barWidth");
  QTest::addColumn<QList<QRect>>("places");
  QTest::addColumn<int>("barHeight");
  const QList<QRect> oneRow = {
      {0, 2, 100, 22}, {100, 2, 40, 22}, {140, 2, 8, 22}, {148, 2, 23, 22}, {171, 2, 23, 22}};
  QTest::newRow("room to spare") << 400 << oneRow << 24;
  QTest::newRow("exactly wide enough") << 194 << oneRow << 24;
  QTest::newRow("last item wraps") << 193
                                   << QList<QRect>{{0, 2, 100, 22},
                                                   {100, 2, 40, 22},
                                                   {140, 2, 8, 22},
                                                   {148, 2, 23, 22},
                                                   {0, 24, 23, 22}}
                                   << 46;
  // An item wider than the bar still takes a row of its own rather than vanishing.
  QTest::newRow("narrower than one item") << 50
                                          << QList<QRect>{{0, 2, 100, 22},
                                                          {0, 24, 40, 22},
                                                          {40, 24, 8, 22},
                                                          {0, 46, 23, 22},
                                                          {23, 46, 23, 22}}
                                          << 68;
}

void ToolBarTest::placesItemsByWidth() {
  QFETCH(int, barWidth);
  QFETCH(QList<QRect>, places);
  QFETCH(int, barHeight);
  platform::ToolBar bar(nullptr);
  const std::vector<QWidget*> items = FillBar(bar);
  bar.show();
  bar.resize(barWidth, bar.height());
  for (size_t i = 0; i < items.size(); ++i) QCOMPARE(items[i]->geometry(), places[int(i)]);
  QCOMPARE(bar.height(), barHeight);
  // Widening the bar again brings every item back onto one row.
  bar.resize(400, bar.height());
  QCOMPARE(bar.height(), 24);
  QCOMPARE(items.back()->geometry(), QRect(171, 2, 23, 22));
}

QTEST_MAIN(ToolBarTest)
#include "ToolBarTest.moc"
