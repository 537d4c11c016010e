// The browser control: a web view whose page runs none of its own scripts and follows no link
// the user clicks, with the ready state and the operations the editor uses. It keeps what the
// engine cannot keep for a document: its character set, and its design mode across a reload.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <memory>

#include "editor/HtmlDocument.h"

namespace pagewell {

// Pages of more characters are shown in the large page view.
inline constexpr qsizetype LargePage = 1000000;
// Defines the page script function pagewellLargePageView(document, on), which gives a document
// the large page view (blocks out of sight laid out only when they come into sight, as a page of
// megabytes laid out whole takes many seconds) or takes it away. The view is a style element the
// saved page leaves out.
QString LargePageViewScript();

class WebBrowser : public QWebEngineView {
  Q_OBJECT

 public:
  enum : int { ReadyStateUninitialized = 0, ReadyStateLoading = 1, ReadyStateComplete = 4 };

  explicit WebBrowser(QWidget* parent = nullptr);
  ~WebBrowser() override;

  // Starts loading the page; the new document has neither design mode nor a character set.
  void Navigate(const QString& url);
  // Starts loading `html` as the page of the file at `filePath` (empty for a page without a
  // file): its relative addresses resolve against the file's folder. Unlike Navigate, the
  // document keeps its design mode and character set; any size of page goes, and a reload
  // loads `html` again.
  void LoadHtml(const QString& html, const QString& filePath);
  // Starts a reload that keeps the document's design mode and character set. Level 3 also
  // bypasses the cache; every other level is a plain reload.
  void Refresh2(int level);
  // ReadyStateComplete once the page has loaded and its design mode is back; less before.
  int ReadyState() const { return readyState_; }
  // The current document, to be fetched anew for every use; throws BrowserError before the
  // first Navigate.
  HtmlDocument Document();
  // Gives `filter` the events of the widget that takes the page's keyboard, mouse and drops,
  // which the engine makes anew as pages load.
  void SetInputFilter(QObject* filter);

 private:
  friend class HtmlDocument;
  friend class PersistStreamInit;

  void PageLoadStarted();
  void PageLoadFinished();
  void FilterInput();

  int readyState_ = ReadyStateUninitialized;
  // Counts loads so that a late answer for an earlier load cannot complete a later one; shared
  // with that answer, which may arrive after the browser is gone (then it reads -1).
  std::shared_ptr<int> loadCount_ = std::make_shared<int>(0);
  QString designMode_;  // empty: never set for this document
  QString charset_;     // empty: the document's own
  QUrl served_;         // the address LoadHtml put its page at
  QString content_;     // the page LoadHtml was given, filled in once that address has loaded
  QPointer<QObject> inputFilter_;
};

}  // namespace pagewell
