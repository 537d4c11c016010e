// Putting pasted or dropped content into a page in design mode, cleaned of what other programs
// carry along: scripts, event handlers, script addresses, and office-suite markup (its
// conditional comments, namespaced elements, Mso classes and mso- styles).
#pragma once

#include <QPointF>
#include <QString>

#include <optional>

namespace pagewell {

class WebBrowser;

// Inserts `html` cleaned, or `text` as plain text when `html` is empty, in place of the
// selection, or at the page point `at` (in page pixels) for a drop. The insertion can be
// undone. Throws BrowserError when the page cannot run it.
void InsertPasted(WebBrowser& browser, const QString& html, const QString& text,
                  std::optional<QPointF> at = std::nullopt);

}  // namespace pagewell
