// The markup is parsed in an inert document, so nothing in it loads or runs while it is cleaned.
#include "editor/PastedHtml.h"

#include <QVariantList>

#include "editor/PageScript.h"
#include "editor/WebBrowser.h"

namespace pagewell {
namespace {

// Nodes to drop are gathered in `doomed` and removed only after the walk: a walker standing on a
// detached node finds nothing beyond that node's own subtree, so the rest would go uncleaned.
// Attributes are copied into an array first because the live list shrinks with each removal. A
// style of "mso-bidi-font-size:9pt;color:red" is cut down to "color:red". When no caret position
// is found at the drop point, the content goes to the selection as it stands.
constexpr auto InsertScript = R"(
const html = %1, text = %2, at = %3;
if (at) {
  const range = document.caretRangeFromPoint(at[0], at[1]);
  if (range) {
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }
}
if (!html) return document.execCommand('insertText', false, text);
const parsed = new DOMParser().parseFromString(html, 'text/html');
const removed = /^(script|style|meta|link|title|base|xml|template|noscript|iframe|frame|object|embed|applet)$/i;
const scriptAddress = /^[\s\u0000-\u001f]*(javascript|vbscript|data\s*:\s*text\/html)/i;
const doomed = [];
const walker = parsed.createTreeWalker(parsed.documentElement,
                                       NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_COMMENT);
for (let node = walker.currentNode; node; node = walker.nextNode()) {
  if (node.nodeType === Node.COMMENT_NODE || removed.test(node.localName) ||
      node.localName.includes(':')) {
    doomed.push(node);
    continue;
  }
  for (const attribute of Array.from(node.attributes)) {
    const name = attribute.name.toLowerCase();
    if (name.startsWith('on') || name.includes(':') ||
        (/^(href|src|action|formaction|background|xlink:href)$/.test(name) &&
         scriptAddress.test(attribute.value)))
      node.removeAttribute(attribute.name);
  }
  if (node.hasAttribute('style')) {
    const kept = node.getAttribute('style').split(';')
                     .filter(rule => rule.trim() && !/^\s*mso-/i.test(rule));
    if (kept.length) node.setAttribute('style', kept.join(';')); else node.removeAttribute('style');
  }
  if (node.hasAttribute('class')) {
    const kept = node.className.split(/\s+/).filter(name => name && !/^mso/i.test(name));
    if (kept.length) node.className = kept.join(' '); else node.removeAttribute('class');
  }
}
for (const node of doomed) node.remove();
return document.execCommand('insertHTML', false, parsed.body ? parsed.body.innerHTML : '');
)";

}  // namespace

void InsertPasted(WebBrowser& browser, const QString& html, const QString& text,
                  std::optional<QPointF> at) {
  // Without a point the script gets false and leaves the selection alone. A drop at (0, 0) still
  // counts as a point, because an array is true in a script whatever it holds.
  const QVariant point = at ? QVariant(QVariantList{at->x(), at->y()}) : QVariant(false);
  // All three values go in through one arg call, so a "%2" inside the pasted markup stays text;
  // chained calls would replace it.
  RunPageScript(*browser.page(),
                QString::fromLatin1(InsertScript)
                    .arg(ScriptLiteral(html), ScriptLiteral(text), ScriptLiteral(point)));
}

}  // namespace pagewell
