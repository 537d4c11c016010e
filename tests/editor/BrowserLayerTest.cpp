// The browser layer over a real engine: loading and the ready state, design mode and character
// set kept across a reload, the body, editing commands, serialisation, and failures as errors.
#include <QTest>

#include <memory>

#include "editor/BrowserError.h"
#include "editor/Charset.h"
#include "editor/DocumentWait.h"
#include "editor/MemoryStream.h"
#include "editor/PageScript.h"
#include "editor/WebBrowser.h"
#include "tests/editor/WebEngineTestMain.h"
#include "tests/support/TestApplication.h"

using pagewell::BrowserError;
using pagewell::WebBrowser;

// Drives one shared browser through its public calls and checks the outcome from two sides:
// scripts run in the live page, and the bytes of a saved document. Before each test a blank page
// is loaded to the end, so a test starts without the design mode, character set or content of the
// one before. Navigation and refresh return before the page is ready, so a wait has to follow them
// before the document is used.
class BrowserLayerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();
  void noDocumentBeforeTheFirstNavigate();
  void navigateReportsLoadingUntilLoaded();
  void designModeAndCharsetSurviveRefresh();
  void navigateStartsAFreshDocument();
  void unknownCharsetFailsAndKeepsTheOldOne();
  void saveDeclaresTheCharsetExactlyOnce_data();
  void saveDeclaresTheCharsetExactlyOnce();
  void saveWritesCharactersOutsideTheSetAsReferences();
  void bodyContentIsReadAndReplaced();
  void missingBodyFails();
  void execCommandActsOnTheSelection();
  void failedStreamFailsTheSave();
  void scriptErrorsCarryTheirText();
  void pageScriptsStayOff();

 private:
  QByteArray Save();
  // The body needs its own return statement to give a value; an exception in the page comes out as
  // a BrowserError.
  QString Script(const QString& body) {
    return pagewell::RunPageScript(*browser_->page(), body).toString();
  }

  // Declared before the browser, so the application is built first and destroyed last.
  testsupport::TestApplication app_;
  std::unique_ptr<WebBrowser> browser_;
};

void BrowserLayerTest::initTestCase() {
  browser_ = std::make_unique<WebBrowser>();
  browser_->resize(400, 300);
  browser_->show();
  QVERIFY(QTest::qWaitForWindowExposed(browser_.get()));
}

// Also runs before each data row, so the rows of a data-driven test do not see each other's
// changes to the page.
void BrowserLayerTest::init() {
  browser_->Navigate("about:blank");
  pagewell::DocumentWait(*browser_);
}

// Destroys the browser while the application object still exists, ahead of the members' own
// destruction.
void BrowserLayerTest::cleanupTestCase() {
  browser_.reset();
}

QByteArray BrowserLayerTest::Save() {
  pagewell::MemoryStream stream(0);
  browser_->Document().PersistStream().Save(stream, false);
  // Only the bytes up to the stream's position belong to the document; anything the block holds
  // beyond them is cut off.
  return stream.Block().left(stream.Position());
}

void BrowserLayerTest::noDocumentBeforeTheFirstNavigate() {
  // The shared browser has already navigated in init, so the uninitialised state needs a browser
  // of its own.
  WebBrowser fresh;
  QCOMPARE(fresh.ReadyState(), int(WebBrowser::ReadyStateUninitialized));
  QVERIFY_THROWS_EXCEPTION(BrowserError, fresh.Document());
  QVERIFY_THROWS_EXCEPTION(BrowserError, fresh.Refresh2(7));
}

void BrowserLayerTest::navigateReportsLoadingUntilLoaded() {
  browser_->Navigate("about:blank");
  // The page from init was complete, so this fails if Navigate leaves the old state standing until
  // the new load begins.
  QVERIFY(browser_->ReadyState() < WebBrowser::ReadyStateComplete);
  pagewell::DocumentWait(*browser_);
  QCOMPARE(browser_->ReadyState(), int(WebBrowser::ReadyStateComplete));
}

void BrowserLayerTest::designModeAndCharsetSurviveRefresh() {
  browser_->Document().SetDesignMode("on");
  browser_->Document().SetCharset("gb2312");
  browser_->Refresh2(7);
  QVERIFY(browser_->ReadyState() < WebBrowser::ReadyStateComplete);
  pagewell::DocumentWait(*browser_);
  // Design mode is asked of the reloaded page itself, the character set is read from the saved
  // bytes.
  QCOMPARE(Script("return document.designMode;"), QString("on"));
  QVERIFY(Save().contains("charset=gb2312"));
}

void BrowserLayerTest::navigateStartsAFreshDocument() {
  browser_->Document().SetDesignMode("on");
  browser_->Document().SetCharset("gb2312");
  browser_->Navigate("about:blank");
  pagewell::DocumentWait(*browser_);
  QCOMPARE(Script("return document.designMode;"), QString("off"));
  // Without a character set of its own the page is saved in the one it was loaded with.
  QVERIFY(Save().contains("charset=UTF-8"));
}

void BrowserLayerTest::unknownCharsetFailsAndKeepsTheOldOne() {
  browser_->Document().SetCharset("gb2312");
  QVERIFY_THROWS_EXCEPTION(BrowserError, browser_->Document().SetCharset("no-such-charset"));
  QVERIFY(Save().contains("charset=gb2312"));
}

// Each row gives a script that prepares the page and the number of meta elements the live page
// then holds, which must be unchanged after saving. The second row adds two declarations, so it
// expects 2.
void BrowserLayerTest::saveDeclaresTheCharsetExactlyOnce_data() {
  QTest::addColumn<QString>("setUp");
  QTest::addColumn<int>("metasInPage");
  QTest::newRow("blank page") << QString() << 0;
  QTest::newRow("page declaring another charset")
      << QString(
             "const meta = document.createElement('meta');"
             "meta.setAttribute('charset', 'utf-8');"
             "document.head.appendChild(meta);"
             "const equiv = document.createElement('meta');"
             "equiv.setAttribute('http-equiv', 'content-type');"
             "equiv.setAttribute('content', 'text/html; charset=big5');"
             "document.head.appendChild(equiv);")
      << 2;
  QTest::newRow("declaration pasted into the body")
      << QString(
             "document.body.innerHTML = '<meta http-equiv=\"Content-Type\" "
             "content=\"text/html; charset=gb2312\"><p>x</p>';")
      << 1;
  QTest::newRow("page without head") << QString("document.head.remove();") << 0;
}

void BrowserLayerTest::saveDeclaresTheCharsetExactlyOnce() {
  QFETCH(QString, setUp);
  QFETCH(int, metasInPage);
  Script(setUp);
  browser_->Document().SetCharset("gb2312");
  // Saving repeatedly shows that no declaration piles up: one left behind in the page by the first
  // save would turn up in the next or in the final count.
  for (int save = 0; save < 3; ++save) {
    const QByteArray html = Save();
    // Counts both forms of declaration, since a meta with a charset attribute contains this text
    // as well as one with a content type.
    QCOMPARE(html.count("charset="), 1);
    QVERIFY2(html.startsWith("<html><head><meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=gb2312\">"),
             html.constData());
  }
  // The page being edited keeps what it had.
  QCOMPARE(Script("return String(document.querySelectorAll('meta').length);"),
           QString::number(metasInPage));
}

// The first two characters exist in gb2312 and are saved as two bytes each. The other two do not
// and become decimal references: U+9F98 is 40856 and U+1F600 is 128512. The last is a surrogate
// pair in the QString, yet must give one reference, not two.
void BrowserLayerTest::saveWritesCharactersOutsideTheSetAsReferences() {
  browser_->Document().Body().SetInnerHTML(QStringLiteral("<p>中文 龘 😀</p>"));
  browser_->Document().SetCharset("gb2312");
  const QByteArray html = Save();
  QVERIFY2(html.contains("<body><p>\xD6\xD0\xCE\xC4 &#40856; &#128512;</p></body>"),
           html.constData());
  // A question mark is what encoders commonly write for a character they cannot represent.
  QVERIFY(!html.contains('?'));
}

void BrowserLayerTest::bodyContentIsReadAndReplaced() {
  pagewell::HtmlElement body = browser_->Document().Body();
  QCOMPARE(body.InnerHTML(), QString());
  body.SetInnerHTML("<p>one</p><p>two</p>");
  // Reads through a newly fetched element, so the text must have reached the page and not just the
  // object that set it.
  QCOMPARE(browser_->Document().Body().InnerHTML(), QString("<p>one</p><p>two</p>"));
}

void BrowserLayerTest::missingBodyFails() {
  // Fetched while the body still exists, to show that an element held across the removal fails on
  // use just as a new request does.
  pagewell::HtmlElement body = browser_->Document().Body();
  Script("document.body.remove();");
  QVERIFY_THROWS_EXCEPTION(BrowserError, browser_->Document().Body());
  QVERIFY_THROWS_EXCEPTION(BrowserError, body.InnerHTML());
  QVERIFY_THROWS_EXCEPTION(BrowserError, body.SetInnerHTML("x"));
}

void BrowserLayerTest::execCommandActsOnTheSelection() {
  browser_->Document().SetDesignMode("on");
  browser_->Document().Body().SetInnerHTML("abc");
  // Leaves the whole text selected for the two commands below. Bold wraps it first, and because
  // the selection survives, the font element lands inside the b element.
  QVERIFY(browser_->Document().ExecCommand("selectAll", false, QVariant()));
  browser_->Document().ExecCommand("Bold", false, 1);
  QCOMPARE(browser_->Document().Body().InnerHTML(), QString("<b>abc</b>"));
  browser_->Document().ExecCommand("FontSize", false, QString("5"));
  QCOMPARE(browser_->Document().Body().InnerHTML(), QString("<b><font size=\"5\">abc</font></b>"));
  // An unknown command is reported by a false result, not by an exception.
  QVERIFY(!browser_->Document().ExecCommand("NoSuchCommand", false, 0));
}

void BrowserLayerTest::failedStreamFailsTheSave() {
  // Fails on the first write, so the error has to travel from the stream through Save to the
  // caller.
  struct FullStream : pagewell::Stream {
    void Write(const char*, qsizetype) override { throw BrowserError("The disk is full"); }
  } full;
  QVERIFY_THROWS_EXCEPTION(BrowserError, browser_->Document().PersistStream().Save(full, true));
}

void BrowserLayerTest::scriptErrorsCarryTheirText() {
  // Caught by hand because the message is checked too, not just the exception's type.
  try {
    Script("throw new Error('the page broke');");
    QFAIL("no error");
  } catch (const BrowserError& error) {
    QVERIFY2(QString(error.what()).contains("the page broke"), error.what());
  }
}

void BrowserLayerTest::pageScriptsStayOff() {
  // The page's script would leave a mark on the body if it ran.
  browser_->Navigate(
      "data:text/html,<body><script>document.body.setAttribute('ran', 'yes')</script></body>");
  pagewell::DocumentWait(*browser_);
  // A missing attribute is null, which String turns into "null". The check itself shows that
  // scripts run through Script still work while the page's own do not.
  QCOMPARE(Script("return String(document.body.getAttribute('ran'));"), QString("null"));
}

WEBENGINE_TEST_MAIN(BrowserLayerTest)
#include "BrowserLayerTest.moc"
