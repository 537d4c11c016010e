// The colour popup: its sixteen items with their Chinese names and colours, the check mark on the
// selected colour, the place it opens at, and its event raised on every choice and only on one.
#include <QSignalSpy>
#include <QTest>

#include "platform/ColourPopupMenu.h"
#include "tests/support/TestApplication.h"

// Drives the popup through its public calls and through its actions, then compares three things
// that must agree: the selected colour, the checked item and the number of events raised. A fresh
// menu is built before each test with a handler that counts events, and some tests put their own
// handler in its place. Colours travel as integers with red in the lowest byte, so the expected
// numbers read in the reverse order of the usual web notation.
class ColourPopupMenuTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();
  void itemsAreTheBasicColours();
  void blackIsCheckedAtFirst();
  void choiceSelectsChecksAndRaisesTheEvent_data();
  void choiceSelectsChecksAndRaisesTheEvent();
  void choosingTheSelectedColourRaisesTheEventAgain();
  void opensAtThePointAndClosesWithoutAChoice();
  void failingHandlerIsReportedAndKeepsTheChoice();

 private:
  QStringList CheckedItems() const;
  // Looks the item up by its object name, such as "Black", not by the Chinese text it shows. A
  // name that no item carries gives null.
  QAction* Item(const QString& name) const { return menu_->findChild<QAction*>(name); }

  // Lives as long as the test object and is not renewed between tests, unlike the menu. Being
  // declared before the menu, it is also destroyed after it.
  testsupport::TestApplication app_;
  std::unique_ptr<platform::TColourPopupMenu> menu_;
  int selections_ = 0;
};

void ColourPopupMenuTest::init() {
  menu_ = std::make_unique<platform::TColourPopupMenu>(nullptr);
  selections_ = 0;
  // The sender must be the menu itself, not the action that was triggered.
  menu_->SetOnSelectColour([this](QObject* sender) {
    QCOMPARE(sender, menu_.get());
    ++selections_;
  });
}

void ColourPopupMenuTest::cleanup() {
  // Destroys the menu together with its handler, which may refer to locals of the test that has
  // just ended.
  menu_.reset();
}

QStringList ColourPopupMenuTest::CheckedItems() const {
  QStringList checked;
  for (const QAction* item : menu_->actions())
    if (item->isChecked()) checked << item->objectName();
  return checked;
}

void ColourPopupMenuTest::itemsAreTheBasicColours() {
  struct Expected {
    QString id;
    QString name;
    QColor colour;
  };
  const QList<Expected> expected = {
      {"Black", "黑色", QColor(0, 0, 0)},        {"Maroon", "栗色", QColor(128, 0, 0)},
      {"Green", "绿色", QColor(0, 128, 0)},      {"Olive", "橄榄色", QColor(128, 128, 0)},
      {"Navy", "藏青色", QColor(0, 0, 128)},     {"Purple", "紫色", QColor(128, 0, 128)},
      {"Teal", "蓝绿色", QColor(0, 128, 128)},   {"Grey", "灰色", QColor(128, 128, 128)},
      {"Silver", "银色", QColor(192, 192, 192)}, {"Red", "红色", QColor(255, 0, 0)},
      {"Lime", "酸橙色", QColor(0, 255, 0)},     {"Yellow", "黄色", QColor(255, 255, 0)},
      {"Blue", "蓝色", QColor(0, 0, 255)},       {"Fuchsia", "紫红色", QColor(255, 0, 255)},
      {"Aqua", "水绿色", QColor(0, 255, 255)},   {"White", "白色", QColor(255, 255, 255)}};
  const QList<QAction*> items = menu_->actions();
  // Must come before the loop: a failed comparison leaves the function, so the index into the
  // expected list stays in range.
  QCOMPARE(items.size(), expected.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    QCOMPARE(items[i]->objectName(), expected[i].id);
    QCOMPARE(items[i]->text(), expected[i].name);
    QVERIFY(items[i]->isCheckable());
    // The swatch shows the colour in its middle.
    const QImage swatch = items[i]->icon().pixmap(16, 16).toImage();
    // No state is passed to the icon, so Qt gives the picture for Off. The pixel is therefore free
    // of the tick even for Black, which starts checked.
    QCOMPARE(swatch.pixelColor(8, 3), expected[i].colour);
    const QColor colour = expected[i].colour;
    // Red fills the low byte, green the next and blue the third. Olive gives 128 | 128 << 8 =
    // 0x008080, and Navy gives 128 << 16 = 0x800000.
    QCOMPARE(items[i]->data().toInt(), colour.red() | colour.green() << 8 | colour.blue() << 16);
  }
}

void ColourPopupMenuTest::blackIsCheckedAtFirst() {
  QCOMPARE(menu_->SelectedColour(), 0);
  QCOMPARE(CheckedItems(), QStringList("Black"));
  // The checked picture carries a tick the unchecked one lacks.
  const QIcon icon = Item("Black")->icon();
  QVERIFY(icon.pixmap(16, 16, QIcon::Normal, QIcon::On).toImage() !=
          icon.pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage());
}

void ColourPopupMenuTest::choiceSelectsChecksAndRaisesTheEvent_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<int>("colour");
  // Red and Navy would come out swapped in byte order if red were kept in the high byte; Grey and
  // White read the same either way.
  QTest::newRow("Red") << "Red" << 0x0000FF;
  QTest::newRow("Navy") << "Navy" << 0x800000;
  QTest::newRow("Grey") << "Grey" << 0x808080;
  QTest::newRow("White") << "White" << 0xFFFFFF;
}

void ColourPopupMenuTest::choiceSelectsChecksAndRaisesTheEvent() {
  QFETCH(QString, item);
  QFETCH(int, colour);
  // No colour in the rows is negative, so -1 left here would show that the handler never ran.
  int seenInHandler = -1;
  // Replaces the counting handler from init, so selections_ stays at 0 in this test.
  menu_->SetOnSelectColour([&](QObject*) { seenInHandler = menu_->SelectedColour(); });
  Item(item)->trigger();
  QCOMPARE(menu_->SelectedColour(), colour);
  QCOMPARE(seenInHandler, colour);  // selected before the event
  QCOMPARE(CheckedItems(), QStringList(item));
}

void ColourPopupMenuTest::choosingTheSelectedColourRaisesTheEventAgain() {
  Item("Black")->trigger();
  QCOMPARE(selections_, 1);
  QCOMPARE(CheckedItems(), QStringList("Black"));
  Item("Teal")->trigger();
  Item("Teal")->trigger();
  // One choice of Black and two of Teal make 3. An event raised only when the selection changes
  // would have counted 1.
  QCOMPARE(selections_, 3);
  // The second choice of Teal must not toggle its check mark off.
  QCOMPARE(CheckedItems(), QStringList("Teal"));
  QCOMPARE(menu_->SelectedColour(), 0x808000);
}

void ColourPopupMenuTest::opensAtThePointAndClosesWithoutAChoice() {
  menu_->Popup(QPoint(100, 120));
  // The position and the key press mean something only once the window is on screen.
  QVERIFY(QTest::qWaitForWindowExposed(menu_.get()));
  QCOMPARE(menu_->pos(), QPoint(100, 120));
  QTest::keyClick(menu_.get(), Qt::Key_Escape);
  // Closing may need a turn of the event loop, so the check is repeated until it holds or times
  // out.
  QTRY_VERIFY(!menu_->isVisible());
  QCOMPARE(selections_, 0);
  QCOMPARE(menu_->SelectedColour(), 0);

  // A click on an item chooses it and closes the menu.
  menu_->Popup(QPoint(100, 120));
  QVERIFY(QTest::qWaitForWindowExposed(menu_.get()));
  // The item's rectangle is in the menu's own coordinates, which is what the simulated click
  // expects.
  QTest::mouseClick(menu_.get(), Qt::LeftButton, {}, menu_->actionGeometry(Item("Lime")).center());
  QTRY_VERIFY(!menu_->isVisible());
  QCOMPARE(selections_, 1);
  QCOMPARE(menu_->SelectedColour(), 0x00FF00);
}

void ColourPopupMenuTest::failingHandlerIsReportedAndKeepsTheChoice() {
  menu_->SetOnSelectColour([](QObject*) { throw std::runtime_error("The page is gone"); });
  Item("Olive")->trigger();
  // The exception has to be caught inside the trigger for this line to be reached. Its message is
  // shown with a full stop added.
  QCOMPARE(app_.User().BoxTexts(), QStringList("The page is gone."));
  // The selection moves before the handler runs, so the failure does not bring Black back.
  QCOMPARE(CheckedItems(), QStringList("Olive"));
}

QTEST_MAIN(ColourPopupMenuTest)
#include "ColourPopupMenuTest.moc"
