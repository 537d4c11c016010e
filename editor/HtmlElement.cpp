// The element is found again by its expression on every call, as the document itself is.
#include "editor/HtmlElement.h"

#include "editor/BrowserError.h"
#include "editor/PageScript.h"
#include "editor/WebBrowser.h"

namespace pagewell {

// The expression is pasted into scripts as code, without quoting, so it must be script text such
// as "document.body" and never a plain value.
HtmlElement::HtmlElement(WebBrowser& browser, QString expression)
    : browser_(&browser), expression_(std::move(expression)) {}

// Goes first in a script, since the lines after it use `element`. Its error comes back through
// RunPageScript as a BrowserError.
QString HtmlElement::Reach() const {
  return QStringLiteral(
             "const element = %1;\n"
             "if (!element) throw new Error('The element is no longer in the document');\n")
      .arg(expression_);
}

QString HtmlElement::InnerHTML() const {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the element is gone"));
  return RunPageScript(*browser_->page(), Reach() + QStringLiteral("return element.innerHTML;"))
      .toString();
}

void HtmlElement::SetInnerHTML(const QString& html) {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the element is gone"));
  // Only the second piece passes through arg, so the expression is not searched for place markers.
  RunPageScript(*browser_->page(),
                Reach() + QStringLiteral("element.innerHTML = %1;").arg(ScriptLiteral(html)));
}

}  // namespace pagewell
