// The ready state follows the page's load signals; a reload of a page in design mode stays
// "loading" until design mode is back, so a document wait never sees the page uneditable.
// A page given as text is loaded as an empty page with its doctype, then parsed whole into it:
// parsed as it arrives, a page of megabytes is laid out again after every part, which costs
// many times the parse itself.
#include "editor/WebBrowser.h"

#include <QRegularExpression>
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

constexpr auto FillScript = R"(
const parsed = new DOMParser().parseFromString(%1, 'text/html');
if (%2) pagewellLargePageView(parsed, true);
document.replaceChild(document.adoptNode(parsed.documentElement), document.documentElement);
)";

// From here on, any change to the document marks it changed (PersistStreamInit::IsDirty).
constexpr auto WatchScript = R"(
window.pagewellDirty = false;
new MutationObserver(() => { window.pagewellDirty = true; }).observe(document, {
  subtree: true, childList: true, attributes: true, characterData: true });
)";

// The empty page the text is parsed into: the text's doctype decides its rendering mode.
QString Shell(const QString& html) {
  static const QRegularExpression doctype(
      QStringLiteral("^\\s*(?:<!--.*?-->\\s*)*(<!doctype[^>]*>)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return doctype.match(html).captured(1) +
         QStringLiteral("<html><head></head><body></body></html>");
}

}  // namespace

QString LargePageViewScript() {
  // Out of sight, a block is laid out only when it comes into sight. That confines floats and
  // overflow to their block, so smaller pages are shown as they are.
  return QStringLiteral(
      "function pagewellLargePageView(document, on) {\n"
      "  for (const view of document.querySelectorAll('[data-pagewell-view]')) view.remove();\n"
      "  if (!on) return;\n"
      "  const style = document.createElement('style');\n"
      "  style.setAttribute('data-pagewell-view', '');\n"
      "  style.textContent = 'body > *, p, li, pre, blockquote, h1, h2, h3, h4, h5, h6 ' +\n"
      "      '{ content-visibility: auto; contain-intrinsic-size: auto 2em; }';\n"
      "  (document.head || document.documentElement).appendChild(style);\n"
      "}\n");
}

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
  content_.clear();
  load(QUrl(url));
}

void WebBrowser::LoadHtml(const QString& html, const QString& filePath) {
  const QUrl url = PageUrl(filePath);
  PageServer& server = PageServer::Instance();
  if (!served_.isEmpty() && served_ != url) server.Forget(served_);
  server.Put(url, Shell(html));
  served_ = url;
  content_ = html;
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
  const bool fill = !content_.isEmpty() && url().adjusted(QUrl::RemoveFragment) == served_;
  QString script;
  if (fill)
    script = LargePageViewScript() +
             QString::fromLatin1(FillScript)
                 .arg(ScriptLiteral(content_), ScriptLiteral(content_.size() > LargePage));
  if (!designMode_.isEmpty())
    script += QStringLiteral("document.designMode = %1;").arg(ScriptLiteral(designMode_));
  script += QString::fromLatin1(WatchScript);
  // Not waited for here: this runs inside the engine's signal, so the answer completes the state.
  page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [this, count = loadCount_, load = *loadCount_](const QVariant&) {
                          if (*count == load) readyState_ = ReadyStateComplete;
                        });
}

}  // namespace pagewell
