// Pagewell's window after start-up: the page in design mode with its character set, the font
// list, the layout of toolbar, panels and tab set, and the actions behind the buttons.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include "editor/DocumentWait.h"
#include "editor/MemoryStream.h"
#include "editor/PageServer.h"
#include "platform/ToolBar.h"
#include "tests/editor/PagewellWindow.h"
#include "tests/editor/RenamedFont.h"
#include "tests/editor/WebEngineTestMain.h"
#include "tests/support/TestApplication.h"

using namespace pagewelltest;

// The cases read one shared window and run in the order declared here, which matters: the first
// ones need an empty list of boxes and an undisturbed load count, a resized window must be put
// back for the toolbar cases, and closingEndsTheProgram() has to come last because it closes the
// window and ends the application.
class PagewellStartupTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void startupReportsNothing();
  void pageIsInDesignModeWithTheCharset();
  void pageIsLoadedThenRefreshed();
  void unsettableCharsetIsSwallowedAtStartupAndReportedBySourceView();
  void previewIsABlankPageNotInDesignMode();
  void fontListHoldsEverySystemFaceSorted();
  void msSerifIsSelectedInAnyCase();
  void sizeListStartsAtThree();
  void editingViewIsInFront();
  void controlsFillTheirPanels();
  void windowFollowsResizing();
  void toolbarItems_data();
  void toolbarItems();
  void actions_data();
  void actions();
  void captionsAndPictures();
  void closingEndsTheProgram();

 private:
  testsupport::TestApplication app_;
  std::unique_ptr<TfrmPagewell> window_;
  std::unique_ptr<QSignalSpy> loads_;  // the loads of the editing page
};

void PagewellStartupTest::initTestCase() {
  window_ = NewPagewell();
  app_.Application().SetMainWindow(window_.get());
  // Connected before show(), because the loads to be counted happen while the window starts up. A
  // spy made later would miss them.
  loads_ = std::make_unique<QSignalSpy>(window_->wb, &QWebEngineView::loadStarted);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void PagewellStartupTest::startupReportsNothing() {
  // Looks at the boxes of the whole run, so it has to come before the case that provokes a failure
  // message.
  QCOMPARE(app_.User().BoxTexts(), QStringList());
}

void PagewellStartupTest::pageIsInDesignModeWithTheCharset() {
  QCOMPARE(window_->wb->ReadyState(), int(pagewell::WebBrowser::ReadyStateComplete));
  QCOMPARE(PageScript(*window_->wb, "return document.designMode;"), QString("on"));
  pagewell::MemoryStream stream(0);
  window_->wb->Document().PersistStream().Save(stream, false);
  // The blank page is plain ASCII, so Latin-1 is enough to compare its bytes with the expected
  // source.
  QCOMPARE(QString::fromLatin1(stream.Block().left(stream.Position())), SourceOf(QString()));
}

void PagewellStartupTest::pageIsLoadedThenRefreshed() {
  // One load for the blank page and one for the refresh after its character set was set. A window
  // whose character set cannot be set stops at one, as the next case shows.
  QCOMPARE(loads_->count(), 2);
}

void PagewellStartupTest::unsettableCharsetIsSwallowedAtStartupAndReportedBySourceView() {
  const auto other = NewPagewell("no-such-charset");
  QSignalSpy loads(other->wb, &QWebEngineView::loadStarted);
  other->show();
  QVERIFY(QTest::qWaitForWindowExposed(other.get()));
  // No word and no refresh, but the rest of start-up is done.
  QCOMPARE(app_.User().BoxTexts(), QStringList());
  QCOMPARE(loads.count(), 1);
  QCOMPARE(PageScript(*other->wb, "return document.designMode;"), QString("on"));
  // The font list and the panel layout are compared to show that start-up went on past the
  // failure.
  QCOMPARE(other->cbFName->count(), window_->cbFName->count());
  QCOMPARE(other->wb->size(), other->pnl00->size());
  // The source view reports the same failure and keeps the editing view.
  ClickTab(*other, 1);
  QCOMPARE(app_.User().BoxTexts(), QStringList("Unknown character set \"no-such-charset\""));
  QCOMPARE(other->TabSet1->TabIndex(), 0);
  QCOMPARE(FrontPanel(*other), QString("pnl00"));
  // The switch failed before any text reached the memo.
  QCOMPARE(other->memHTML->toPlainText(), QString());
}

void PagewellStartupTest::previewIsABlankPageNotInDesignMode() {
  // The preview loads its page by itself, and being exposed does not mean that this load has
  // finished.
  pagewell::DocumentWait(*window_->wb2);
  // The editor's own blank page, on which local pictures may show.
  QCOMPARE(window_->wb2->url(), pagewell::BlankPageUrl());
  QCOMPARE(PageScript(*window_->wb2, "return document.designMode;"), QString("off"));
}

void PagewellStartupTest::fontListHoldsEverySystemFaceSorted() {
  QStringList shown;
  for (int i = 0; i < window_->cbFName->count(); ++i) shown << window_->cbFName->itemText(i);
  // Families as a page names them: the foundry that tells apart families of one name is left
  // out ("Nimbus Sans [urw]"), and each name shows once.
  QStringList faces;
  // Each family is a copy, since remove() edits the string in place. The pattern takes a bracketed
  // group at the end together with the spaces before it, so "Nimbus Sans [urw]" becomes "Nimbus
  // Sans".
  for (QString family : QFontDatabase::families())
    faces << family.remove(QRegularExpression("\\s*\\[[^\\]]*\\]$"));
  // Needed after the foundries are cut off, as two families may then have the same name.
  faces.removeDuplicates();
  QVERIFY(!faces.isEmpty());
  QCOMPARE(shown.filter("[").size(), 0);
  QCOMPARE(shown.size(), faces.size());
  for (int i = 1; i < shown.size(); ++i)
    QVERIFY2(QString::compare(shown[i - 1], shown[i], Qt::CaseInsensitive) <= 0,
             qPrintable(shown[i - 1] + " > " + shown[i]));
  // The order was checked above without regard to case, which leaves names differing just in case
  // free to stand either way. Sorting both lists by the same rule compares their contents alone.
  faces.sort();
  QStringList sortedShown = shown;
  sortedShown.sort();
  QCOMPARE(sortedShown, faces);
  // This system has no face "MS Serif": nothing is selected and the box shows no text.
  QCOMPARE(window_->cbFName->findText("ms serif", Qt::MatchFixedString), -1);
  QCOMPARE(window_->cbFName->currentIndex(), -1);
  QCOMPARE(window_->cbFName->currentText(), QString());
}

void PagewellStartupTest::msSerifIsSelectedInAnyCase() {
  QFile serif("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  QVERIFY(serif.open(QIODevice::ReadOnly));
  // Takes an installed font and gives it the family name start-up looks for, so the case does not
  // depend on a real "MS Serif".
  const QByteArray msSerif = RenameFontFamily(serif.readAll(), "MS Serif");
  const int added = QFontDatabase::addApplicationFontFromData(msSerif);
  // If the font was not accepted, its id is -1, which has no families, and the case stops here.
  QCOMPARE(QFontDatabase::applicationFontFamilies(added), QStringList("MS Serif"));
  // A new window is needed because the list is filled at start-up. The shared window keeps its
  // older list, hence the difference of one below.
  const auto other = NewPagewell();
  other->show();
  QCOMPARE(other->cbFName->currentText(), QString("MS Serif"));
  QCOMPARE(other->cbFName->count(), window_->cbFName->count() + 1);
  QVERIFY(QFontDatabase::removeApplicationFont(added));
}

void PagewellStartupTest::sizeListStartsAtThree() {
  QStringList sizes;
  for (int i = 0; i < window_->cbFSize->count(); ++i) sizes << window_->cbFSize->itemText(i);
  QCOMPARE(sizes, QStringList({"1", "2", "3", "4", "5", "6"}));
  QCOMPARE(window_->cbFSize->currentText(), QString("3"));
}

void PagewellStartupTest::editingViewIsInFront() {
  QCOMPARE(window_->TabSet1->TabIndex(), 0);
  QCOMPARE(FrontPanel(*window_), QString("pnl00"));
  // Ties the object name to the member, so that the name FrontPanel() returns stands for this very
  // widget.
  QCOMPARE(window_->findChild<QWidget*>("pnl00"), window_->pnl00);
}

void PagewellStartupTest::controlsFillTheirPanels() {
  QCOMPARE(window_->size(), QSize(862, 466));
  QCOMPARE(window_->ToolBar1->geometry(), QRect(0, 0, 862, 24));
  QCOMPARE(window_->TabSet1->geometry(), QRect(0, 445, 862, 21));
  // Toolbar and tab set take 24 and 21 of the 466 pixels, which leaves 421 for the panels, from 24
  // down to 445.
  for (QWidget* panel : {window_->pnl00, window_->pnl01, window_->pnl02})
    QCOMPARE(panel->geometry(), QRect(0, 24, 862, 421));
  // Relative to the panel, not to the window, so the views start at 0, 0.
  QCOMPARE(window_->wb->geometry(), QRect(0, 0, 862, 421));
  QCOMPARE(window_->memHTML->geometry(), QRect(0, 0, 862, 421));
  QCOMPARE(window_->wb2->geometry(), QRect(0, 0, 862, 421));
}

void PagewellStartupTest::windowFollowsResizing() {
  window_->resize(1000, 600);
  // Retried, because the layout may follow the resize only once events are processed. The height
  // is 600 - 24 - 21 = 555, which puts the tab set at 24 + 555 = 579.
  QTRY_COMPARE(window_->wb->size(), QSize(1000, 600 - 24 - 21));
  QCOMPARE(window_->memHTML->size(), window_->wb->size());
  QCOMPARE(window_->wb2->size(), window_->wb->size());
  QCOMPARE(window_->TabSet1->geometry(), QRect(0, 579, 1000, 21));
  // Narrower than the toolbar's items, the toolbar takes a second row and the panels shrink.
  window_->resize(300, 400);
  // The items end at 424 + 23 = 447 pixels, so they need two rows in a width of 300. With rows of
  // 22 the toolbar is 2 + 2 * 22 = 46 high, the figure used in the next line.
  QTRY_COMPARE(window_->ToolBar1->height(), 2 + 2 * platform::ToolBar::kRowHeight);
  QTRY_COMPARE(window_->wb->size(), QSize(300, 400 - 46 - 21));
  // Back to the first size, since later cases expect the toolbar's items in one row.
  window_->resize(862, 466);
  QTRY_COMPARE(window_->wb->size(), QSize(862, 421));
}

void PagewellStartupTest::toolbarItems_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("action");
  // The rows stand in the order of the toolbar, not of the button numbers. Each item starts where
  // the one before it ends: 0 + 145 = 145, 145 + 40 = 185, 185 + 8 = 193. An empty action marks
  // the two combo boxes and the separators 8 pixels wide.
  QTest::newRow("cbFName") << QString("cbFName") << 0 << 145 << QString();
  QTest::newRow("cbFSize") << QString("cbFSize") << 145 << 40 << QString();
  QTest::newRow("ToolButton1") << QString("ToolButton1") << 185 << 8 << QString();
  QTest::newRow("ToolButton2") << QString("ToolButton2") << 193 << 23 << QString("acBold");
  QTest::newRow("ToolButton3") << QString("ToolButton3") << 216 << 23 << QString("acItalic");
  QTest::newRow("ToolButton4") << QString("ToolButton4") << 239 << 23 << QString("acUnderline");
  QTest::newRow("ToolButton5") << QString("ToolButton5") << 262 << 23 << QString("acFColor");
  QTest::newRow("ToolButton6") << QString("ToolButton6") << 285 << 8 << QString();
  QTest::newRow("ToolButton7") << QString("ToolButton7") << 293 << 23 << QString("acALeft");
  QTest::newRow("ToolButton8") << QString("ToolButton8") << 316 << 23 << QString("acACentre");
  QTest::newRow("ToolButton9") << QString("ToolButton9") << 339 << 23 << QString("acARight");
  QTest::newRow("ToolButton11") << QString("ToolButton11") << 362 << 8 << QString();
  QTest::newRow("ToolButton12") << QString("ToolButton12") << 370 << 23 << QString("acLink");
  QTest::newRow("ToolButton13") << QString("ToolButton13") << 393 << 23 << QString("acImg");
  QTest::newRow("ToolButton10") << QString("ToolButton10") << 416 << 8 << QString();
  QTest::newRow("ToolButton14") << QString("ToolButton14") << 424 << 23 << QString("acSave");
}

void PagewellStartupTest::toolbarItems() {
  QFETCH(QString, name);
  QFETCH(int, left);
  QFETCH(int, width);
  QFETCH(QString, action);
  auto* item = window_->ToolBar1->findChild<QWidget*>(name);
  QVERIFY(item);
  QCOMPARE(item->geometry(), QRect(left, 2, width, 22));
  auto* button = qobject_cast<QToolButton*>(item);
  // Works both ways: an item with an action must be a tool button, and one without must not be.
  // The checks after the return below apply to buttons alone.
  QCOMPARE(button != nullptr, !action.isEmpty());
  if (!button) return;
  QCOMPARE(button->defaultAction()->objectName(), action);
  QCOMPARE(button->toolTip(), button->defaultAction()->toolTip());
  QVERIFY(button->autoRaise());
  QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
  QVERIFY(button->isEnabled());
}

void PagewellStartupTest::actions_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("hint");
  QTest::addColumn<int>("picture");
  // The picture is an index into the three image lists, and -1 means that the action has no icon.
  // An empty hint means that the tooltip is not checked.
  QTest::newRow("acInit") << QString("acInit") << QString() << -1;
  QTest::newRow("acUninit") << QString("acUninit") << QString() << -1;
  QTest::newRow("acBold") << QString("acBold") << QString("粗体") << 0;
  QTest::newRow("acItalic") << QString("acItalic") << QString("斜体") << 1;
  QTest::newRow("acUnderline") << QString("acUnderline") << QString("下划线") << 2;
  QTest::newRow("acFName") << QString("acFName") << QString() << -1;
  QTest::newRow("acFSize") << QString("acFSize") << QString("字体大小") << -1;
  QTest::newRow("acFColor") << QString("acFColor") << QString("字体颜色") << 3;
  QTest::newRow("acALeft") << QString("acALeft") << QString("左边对齐") << 4;
  QTest::newRow("acACentre") << QString("acACentre") << QString("居中") << 5;
  QTest::newRow("acARight") << QString("acARight") << QString("右边对齐") << 6;
  QTest::newRow("acLink") << QString("acLink") << QString("加入网页链接") << 8;
  QTest::newRow("acImg") << QString("acImg") << QString("插入图片") << 9;
  QTest::newRow("acSave") << QString("acSave") << QString("保存内容") << 10;
}

void PagewellStartupTest::actions() {
  QFETCH(QString, name);
  QFETCH(QString, hint);
  QFETCH(int, picture);
  auto* action = window_->ActionList->findChild<QAction*>(name);
  QVERIFY(action);
  QCOMPARE(action->text(), name);
  // Only saving has a key, the one every editor gives it.
  QCOMPARE(action->shortcut(), name == "acSave"
                                   ? QKeySequence::keyBindings(QKeySequence::Save).value(0)
                                   : QKeySequence());
  QVERIFY(action->isEnabled());
  // A QAction without a tooltip of its own returns its text instead, so comparing with an empty
  // hint would fail.
  if (!hint.isEmpty()) QCOMPARE(action->toolTip(), hint);
  QCOMPARE(action->icon().isNull(), picture < 0);
  // Must come before the lists are read, as -1 is not a valid index.
  if (picture < 0) return;
  const auto image = [&](QIcon::Mode mode) {
    // Both sides are converted to one format, because images in different formats do not compare
    // equal even when they look the same.
    return action->icon().pixmap(16, 16, mode).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const auto listed = [&](const QList<QPixmap>& list) {
    return list[picture].toImage().convertToFormat(QImage::Format_ARGB32);
  };
  QCOMPARE(image(QIcon::Normal), listed(window_->img16));
  // Qt derives a greyed picture when an icon has none for the disabled mode. Comparing with the
  // list shows that the supplied picture is used.
  QCOMPARE(image(QIcon::Disabled), listed(window_->img16_d));
  QCOMPARE(image(QIcon::Active), listed(window_->img16_h));
}

void PagewellStartupTest::captionsAndPictures() {
  QVERIFY(window_->windowTitle().startsWith("Pagewell v1.0 -- "));
  // No icon of the window's own: it shows the program's, the one its menu entry shows too.
  QVERIFY(!window_->testAttribute(Qt::WA_SetWindowIcon));
  QCOMPARE(window_->TabSet1->count(), 3);
  QCOMPARE(window_->TabSet1->tabText(0), QString("编辑"));
  QCOMPARE(window_->TabSet1->tabText(1), QString("源文件"));
  QCOMPARE(window_->TabSet1->tabText(2), QString("浏览"));
  for (const QList<QPixmap>* list : {&window_->img16, &window_->img16_d, &window_->img16_h}) {
    QCOMPARE(list->size(), 12);
    for (const QPixmap& picture : *list) QCOMPARE(picture.size(), QSize(16, 16));
  }
}

void PagewellStartupTest::closingEndsTheProgram() {
  QVERIFY(!app_.Application().Terminated());
  // The loop must end by itself once the window closes; the second timer only stops a hang.
  QTimer::singleShot(0, window_.get(), &QWidget::close);
  QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
  // A normal quit returns 0, while the timer against a hang returns 1 and so fails the case.
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(app_.Application().Terminated());
}

WEBENGINE_TEST_MAIN(PagewellStartupTest)
#include "PagewellStartupTest.moc"
