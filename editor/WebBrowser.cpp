// The ready state follows the page's load signals; a reload of a page in design mode stays
// "loading" until design mode is back, so a document wait never sees the page uneditable.
#include "editor/WebBrowser.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "editor/BrowserError.h"
#include "editor/PageScript.h"
#include "editor/PageServer.h"

namespace pagewell {
namespace {

// A click on a link would replace the page shown (the preview's copy, or a page in design mode
// that was turned off) with one the editor never loaded.
class StayingPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl&, NavigationType type, bool) override {
    return type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted;
  }
};

}  // namespace

WebBrowser::WebBrowser(QWidget* parent) : QWebEngineView(parent) {
  setPage(new StayingPage(this));
  PageServer::Instance();  // before the first load asks for a page of the scheme
  // A page in design mode runs no scripts; the preview shows the same markup, so neither does.
  settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  connect(this, &QWebEngineView::loadStarted, this, &WebBrowser::PageLoadStarted);
  connect(this, &QWebEngineView::loadFinished, this, &WebBrowser::PageLoadFinished);
}

WebBrowser::~WebBrowser() {
  *loadCount_ = -1;
  if (!served_.isEmpty()) PageServer::Instance().Forget(served_);
}

void WebBrowser::Navigate(const QString& url) {
  // Loading is reported at once: the engine announces the start only later.
  readyState_ = ReadyStateLoading;
  ++*loadCount_;
  designMode_.clear();
  charset_.clear();
  load(QUrl(url));
}

void WebBrowser::LoadHtml(const QString& html, const QString& filePath) {
  const QUrl url = PageUrl(filePath);
  PageServer& server = PageServer::Instance();
  if (!served_.isEmpty() && served_ != url) server.Forget(served_);
  server.Put(url, html);
  served_ = url;
  readyState_ = ReadyStateLoading;
  ++*loadCount_;
  load(url);
}

void WebBrowser::Refresh2(int level) {
  if (readyState_ == ReadyStateUninitialized)
    throw BrowserError(QStringLiteral("The browser has no page to refresh"));
  readyState_ = ReadyStateLoading;
  ++*loadCount_;
  constexpr int RefreshCompletely = 3;
  page()->triggerAction(level == RefreshCompletely ? QWebEnginePage::ReloadAndBypassCache
                                                   : QWebEnginePage::Reload);
}

HtmlDocument WebBrowser::Document() {
  if (readyState_ == ReadyStateUninitialized)
    throw BrowserError(QStringLiteral("The browser holds no document"));
  return HtmlDocument(*this);
}

void WebBrowser::SetInputFilter(QObject* filter) {
  inputFilter_ = filter;
  FilterInput();
}

void WebBrowser::FilterInput() {
  // Installing a filter twice keeps one.
  if (inputFilter_ && focusProxy()) focusProxy()->installEventFilter(inputFilter_);
}

void WebBrowser::PageLoadStarted() {
  readyState_ = ReadyStateLoading;
  ++*loadCount_;
  FilterInput();
}

void WebBrowser::PageLoadFinished() {
  FilterInput();
  if (designMode_.isEmpty()) {
    readyState_ = ReadyStateComplete;
    return;
  }
  // Not waited for here: this runs inside the engine's signal, so the answer completes the state.
  page()->runJavaScript(QStringLiteral("document.designMode = %1;").arg(ScriptLiteral(designMode_)),
                        QWebEngineScript::ApplicationWorld,
                        [this, count = loadCount_, load = *loadCount_](const QVariant&) {
                          if (*count == load) readyState_ = ReadyStateComplete;
                        });
}

}  // namespace pagewell
