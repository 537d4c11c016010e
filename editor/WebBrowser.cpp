// The ready state follows the page's load signals; a reload of a page in design mode stays
// "loading" until design mode is back, so a document wait never sees the page uneditable.
#include "editor/WebBrowser.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "editor/BrowserError.h"
#include "editor/PageScript.h"

namespace pagewell {

WebBrowser::WebBrowser(QWidget* parent) : QWebEngineView(parent) {
  // A page in design mode runs no scripts; the preview shows the same markup, so neither does.
  settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  connect(this, &QWebEngineView::loadStarted, this, &WebBrowser::PageLoadStarted);
  connect(this, &QWebEngineView::loadFinished, this, &WebBrowser::PageLoadFinished);
}

WebBrowser::~WebBrowser() {
  *loadCount_ = -1;
}

void WebBrowser::Navigate(const QString& url) {
  // Loading is reported at once: the engine announces the start only later.
  readyState_ = ReadyStateLoading;
  ++*loadCount_;
  designMode_.clear();
  charset_.clear();
  load(QUrl(url));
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

void WebBrowser::PageLoadStarted() {
  readyState_ = ReadyStateLoading;
  ++*loadCount_;
}

void WebBrowser::PageLoadFinished() {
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
