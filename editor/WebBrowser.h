// The browser control: a web view whose page runs none of its own scripts, with the ready state
// and the operations the editor uses. It keeps what the engine cannot keep for a document: its
// character set, and its design mode across a reload.
#pragma once

#include <QString>
#include <QWebEngineView>

#include <memory>

#include "editor/HtmlDocument.h"

namespace pagewell {

class WebBrowser : public QWebEngineView {
  Q_OBJECT

 public:
  enum : int { ReadyStateUninitialized = 0, ReadyStateLoading = 1, ReadyStateComplete = 4 };

  explicit WebBrowser(QWidget* parent = nullptr);
  ~WebBrowser() override;

  // Starts loading the page; the new document has neither design mode nor a character set.
  void Navigate(const QString& url);
  // Starts a reload that keeps the document's design mode and character set. Level 3 also
  // bypasses the cache; every other level is a plain reload.
  void Refresh2(int level);
  // ReadyStateComplete once the page has loaded and its design mode is back; less before.
  int ReadyState() const { return readyState_; }
  // The current document, to be fetched anew for every use; throws BrowserError before the
  // first Navigate.
  HtmlDocument Document();

 private:
  friend class HtmlDocument;
  friend class PersistStreamInit;

  void PageLoadStarted();
  void PageLoadFinished();

  int readyState_ = ReadyStateUninitialized;
  // Counts loads so that a late answer for an earlier load cannot complete a later one; shared
  // with that answer, which may arrive after the browser is gone (then it reads -1).
  std::shared_ptr<int> loadCount_ = std::make_shared<int>(0);
  QString designMode_;  // empty: never set for this document
  QString charset_;     // empty: the document's own
};

}  // namespace pagewell
