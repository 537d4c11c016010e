// A handle on an element of a browser's current document, reached by a script expression.
#pragma once

#include <QPointer>
#include <QString>

namespace pagewell {

class WebBrowser;

class HtmlElement {
 public:
  // The element's content as HTML; throws BrowserError when the element is gone.
  QString InnerHTML() const;
  // Replaces the element's content; throws BrowserError when the element is gone.
  void SetInnerHTML(const QString& html);

 private:
  friend class HtmlDocument;
  HtmlElement(WebBrowser& browser, QString expression);
  QString Reach() const;

  QPointer<WebBrowser> browser_;
  QString expression_;  // evaluates to the element, or null when it is gone
};

}  // namespace pagewell
