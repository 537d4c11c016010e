// Pagewell's three views: the source view serialises the page afresh on every switch, text typed
// into it replaces the page when the user leaves it, the preview copies the page's body, and a
// switch that fails keeps the previous tab and view.
#include <QPlainTextEdit>

#include "tests/editor/PagewellWindow.h"
#include "tests/editor/WebEngineTestMain.h"
#include "tests/support/TestApplication.h"

using namespace pagewelltest;

class PagewellViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void sourceAfterStartupIsTheBlankPage();
  void previewAfterStartupIsEmpty();
  void sourceIsDecodedFromThePageCharset();
  void pageLongerThanTheFirstBlockShowsWhole();
  void typedSourceReachesThePage_data();
  void typedSourceReachesThePage();
  void untouchedSourceLeavesThePageAsItIs();
  void previewShowsTheBodyAsAtTheLastSwitch();
  void sourceAndPreviewSwitchAnewEachTime();
  void selectedTabRefreshesNothing();
  void failedPreviewKeepsThePreviousView();
  void viewWithoutPanelBringsNothingForward();

 private:
  void SetPage(const QString& body) { window_->wb->Document().Body().SetInnerHTML(body); }
  QString Preview() { return window_->wb2->Document().Body().InnerHTML(); }
  QString Source() const { return window_->memHTML->toPlainText(); }

  testsupport::TestApplication app_;
  std::unique_ptr<TfrmPagewell> window_;
};

void PagewellViewsTest::initTestCase() {
  window_ = NewPagewell();
  app_.Application().SetMainWindow(window_.get());
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void PagewellViewsTest::init() {
  if (window_->TabSet1->TabIndex() != 0) ClickTab(*window_, 0);
  QCOMPARE(window_->TabSet1->TabIndex(), 0);
  QCOMPARE(FrontPanel(*window_), QString("pnl00"));
}

void PagewellViewsTest::sourceAfterStartupIsTheBlankPage() {
  ClickTab(*window_, 1);
  QCOMPARE(window_->TabSet1->TabIndex(), 1);
  QCOMPARE(FrontPanel(*window_), QString("pnl01"));
  QCOMPARE(Source(), SourceOf(QString()));
  QCOMPARE(app_.User().BoxTexts(), QStringList());
}

void PagewellViewsTest::previewAfterStartupIsEmpty() {
  ClickTab(*window_, 2);
  QCOMPARE(window_->TabSet1->TabIndex(), 2);
  QCOMPARE(FrontPanel(*window_), QString("pnl02"));
  QCOMPARE(Preview(), QString());
}

void PagewellViewsTest::sourceIsDecodedFromThePageCharset() {
  SetPage(QStringLiteral("<p>中文 龘</p><p>second</p>"));
  ClickTab(*window_, 1);
  // The face outside GB2312 was written as a reference, which the memo shows as written.
  QCOMPARE(Source(), SourceOf(QStringLiteral("<p>中文 &#40856;</p><p>second</p>")));
}

void PagewellViewsTest::pageLongerThanTheFirstBlockShowsWhole() {
  // 40,000 two-byte characters: the serialisation passes 65,536 bytes.
  const QString body = "<p>start</p><p>" + QString(40000, QChar(0x4E2D)) + "</p><p>end</p>";
  SetPage(body);
  ClickTab(*window_, 1);
  QCOMPARE(Source().size(), SourceOf(body).size());
  QCOMPARE(Source(), SourceOf(body));
}

void PagewellViewsTest::typedSourceReachesThePage_data() {
  QTest::addColumn<int>("leaveTo");
  QTest::newRow("editing view") << 0;
  QTest::newRow("preview") << 2;
}

void PagewellViewsTest::typedSourceReachesThePage() {
  QFETCH(int, leaveTo);
  SetPage("<p>page</p>");
  ClickTab(*window_, 1);
  window_->memHTML->setFocus();
  QTextCursor cursor = window_->memHTML->document()->find("</p>");
  window_->memHTML->setTextCursor(cursor);
  QTest::keyClicks(window_->memHTML, "<h1>");
  window_->memHTML->insertPlainText("中文 龘");  // typed through an input method
  QTest::keyClicks(window_->memHTML, "</h1>");
  ClickTab(*window_, leaveTo);
  QCOMPARE(window_->TabSet1->TabIndex(), leaveTo);
  QCOMPARE(app_.User().BoxTexts(), QStringList());
  const QString edited = "<p>page</p><h1>中文 龘</h1>";
  QCOMPARE(window_->wb->Document().Body().InnerHTML(), edited);
  if (leaveTo == 2) QCOMPARE(Preview(), edited);
  // Still the page being edited, in design mode and saved in the page character set.
  QCOMPARE(PageScript(*window_->wb, "return document.designMode;"), QString("on"));
  ClickTab(*window_, 1);
  QCOMPARE(Source(), SourceOf("<p>page</p><h1>中文 &#40856;</h1>"));
}

void PagewellViewsTest::untouchedSourceLeavesThePageAsItIs() {
  SetPage("<p>page</p>");
  ClickTab(*window_, 1);
  // Changed behind the source view, as a formatting command would change it: the unchanged
  // memo does not take the page back.
  SetPage("<p>changed</p>");
  ClickTab(*window_, 0);
  QCOMPARE(window_->wb->Document().Body().InnerHTML(), QString("<p>changed</p>"));
}

void PagewellViewsTest::previewShowsTheBodyAsAtTheLastSwitch() {
  SetPage("<p>first</p>");
  ClickTab(*window_, 2);
  QCOMPARE(Preview(), QString("<p>first</p>"));
  ClickTab(*window_, 0);
  SetPage("<p>second</p>");
  QCOMPARE(Preview(), QString("<p>first</p>"));
  ClickTab(*window_, 2);
  QCOMPARE(Preview(), QString("<p>second</p>"));
  // Only the body is copied: the preview's head never gets the page's declaration.
  QCOMPARE(PageScript(*window_->wb2, "return String(document.querySelectorAll('meta').length);"),
           QString("0"));
}

void PagewellViewsTest::sourceAndPreviewSwitchAnewEachTime() {
  SetPage("<p>one</p>");
  ClickTab(*window_, 1);
  QCOMPARE(Source(), SourceOf("<p>one</p>"));
  // Changed while the source is in front, as a formatting command would change it.
  SetPage("<p>two</p>");
  ClickTab(*window_, 2);
  QCOMPARE(Preview(), QString("<p>two</p>"));
  QCOMPARE(Source(), SourceOf("<p>one</p>"));
  SetPage("<p>three</p>");
  ClickTab(*window_, 1);
  QCOMPARE(Source(), SourceOf("<p>three</p>"));
  QCOMPARE(Preview(), QString("<p>two</p>"));
}

void PagewellViewsTest::selectedTabRefreshesNothing() {
  SetPage("<p>shown</p>");
  ClickTab(*window_, 1);
  SetPage("<p>later</p>");
  ClickTab(*window_, 1);
  QCOMPARE(Source(), SourceOf("<p>shown</p>"));
}

void PagewellViewsTest::failedPreviewKeepsThePreviousView() {
  SetPage("<p>kept</p>");
  ClickTab(*window_, 1);
  PageScript(*window_->wb2, "document.body.remove();");
  ClickTab(*window_, 2);
  QCOMPARE(app_.User().BoxTexts(), QStringList("The document has no body."));
  QCOMPARE(app_.User().Boxes().back().title, app_.Application().Title());
  QCOMPARE(window_->TabSet1->TabIndex(), 1);
  QCOMPARE(FrontPanel(*window_), QString("pnl01"));
  QCOMPARE(Source(), SourceOf("<p>kept</p>"));

  PageScript(*window_->wb2,
             "document.documentElement.appendChild(document.createElement('body'));");
  ClickTab(*window_, 2);
  QCOMPARE(window_->TabSet1->TabIndex(), 2);
  QCOMPARE(Preview(), QString("<p>kept</p>"));
}

void PagewellViewsTest::viewWithoutPanelBringsNothingForward() {
  bool allowChange = true;
  window_->TabSet1Change(nullptr, 3, allowChange);
  QCOMPARE(FrontPanel(*window_), QString("pnl00"));
}

WEBENGINE_TEST_MAIN(PagewellViewsTest)
#include "PagewellViewsTest.moc"
