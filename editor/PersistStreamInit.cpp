// The page is serialised from a copy in an inert document, so the declaration of the character
// set and relative addresses are put in without touching the page being edited and without
// loading its images again.
#include "editor/PersistStreamInit.h"

#include "editor/BrowserError.h"
#include "editor/Charset.h"
#include "editor/PageScript.h"
#include "editor/Stream.h"
#include "editor/WebBrowser.h"

namespace pagewell {
namespace {

// Any charset declaration the page carries is dropped so the written one is the only one, and
// what the browser added for its own view is left out.
constexpr auto SerialiseScript = R"(
const source = document.documentElement;
if (!source) throw new Error('The document has no markup to save');
const charset = %1 || document.characterSet;
const folder = %2;
const addresses = '[src], [href], [background]';
const changes = folder ? addressChanges(folder.endsWith('/') ? folder : folder + '/') : [];
const body = source.querySelector(':scope > body');
// Copying the body of a large page costs more than all the rest; it is copied only when
// something in it is written otherwise than the page holds it.
const whole = changes.length > 0 || !body || body.querySelector('meta, [data-pagewell-view]');
const copy = document.implementation.createHTMLDocument('');
const mark = 'data-pagewell-body-' + Math.random().toString(36).slice(2);
if (whole) {
  copy.replaceChild(copy.importNode(source, true), copy.documentElement);
  const copied = copy.querySelectorAll(addresses);
  for (const change of changes) copied[change.index].setAttribute(change.name, change.value);
} else {
  const shallow = copy.importNode(source, false);
  for (const child of source.childNodes) {
    if (child !== body) {
      shallow.appendChild(copy.importNode(child, true));
      continue;
    }
    const stand = shallow.appendChild(copy.createElement('body'));
    stand.setAttribute(mark, '');
  }
  copy.replaceChild(shallow, copy.documentElement);
}
for (const view of copy.querySelectorAll('[data-pagewell-view]')) view.remove();
for (const meta of copy.querySelectorAll('meta')) {
  if (meta.hasAttribute('charset') ||
      (meta.getAttribute('http-equiv') || '').toLowerCase() === 'content-type')
    meta.remove();
}
const root = copy.documentElement;
const head = copy.head || root.insertBefore(copy.createElement('head'), root.firstChild);
const declaration = copy.createElement('meta');
declaration.setAttribute('http-equiv', 'Content-Type');
declaration.setAttribute('content', 'text/html; charset=' + charset);
head.insertBefore(declaration, head.firstChild);
let html = root.outerHTML;
if (!whole) {
  const stand = '<body ' + mark + '=""></body>';
  const at = html.lastIndexOf(stand);
  html = html.slice(0, at) + body.outerHTML + html.slice(at + stand.length);
}
return { html: html, charset: charset };

// The path of a local file an address names: file addresses and the editor's page addresses.
function filePath(url) {
  if ((url.protocol !== 'file:' && url.protocol !== 'pagewell:') || url.host) return null;
  try {
    const path = decodeURIComponent(url.pathname);
    return path.startsWith('/') ? path : null;
  } catch (e) {
    return null;
  }
}
// Only what would end or break a path is escaped; letters of any script stay as they are.
function readable(path) {
  return path.replace(/[%#?]/g, encodeURIComponent);
}
// The addresses the saved page writes otherwise than the page holds them, by their place in the
// document's list of addressed elements.
function addressChanges(prefix) {
  const basePath = filePath(new URL(document.baseURI));
  const baseFolder = basePath && basePath.slice(0, basePath.lastIndexOf('/') + 1);
  const changes = [];
  document.querySelectorAll(addresses).forEach((element, index) => {
    for (const name of ['src', 'href', 'background']) {
      const value = (element.getAttribute(name) || '').trim();
      if (!value || value.startsWith('#')) continue;
      let url;
      try {
        url = new URL(value, document.baseURI);
      } catch (e) {
        continue;
      }
      const path = filePath(url);
      if (path === null) continue;
      const rest = url.search + url.hash;
      const written = /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(value) || value.startsWith('/');
      let saved = null;
      if (path.startsWith(prefix))
        saved = readable(path.slice(prefix.length)) + rest;
      else if (written || baseFolder !== prefix)
        saved = 'file://' + readable(path) + rest;
      if (saved !== null && saved !== element.getAttribute(name))
        changes.push({ index: index, name: name, value: saved });
    }
  });
  return changes;
}
)";

}  // namespace

// Keeps a guarded pointer and owns nothing: once the browser is destroyed the pointer reads null,
// which is why each method tests it before use.
PersistStreamInit::PersistStreamInit(WebBrowser& browser) : browser_(&browser) {}

void PersistStreamInit::Save(Stream& stream, bool clearDirty, const QString& folder) {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  // An empty charset_ is false in the script, which then takes the document's own character set.
  // When nothing in the body has to change, the script copies only the rest of the page, with an
  // empty body under a random attribute name in its place, and splices the real body's markup in
  // there; the random name keeps the page's own text from being taken for that place. Both
  // arguments go in through one arg call, so a folder name holding "%1" is not replaced in turn.
  const QVariantMap page =
      RunPageScript(*browser_->page(),
                    QString::fromLatin1(SerialiseScript)
                        .arg(ScriptLiteral(browser_->charset_), ScriptLiteral(folder)))
          .toMap();
  // The charset comes back from the script rather than from charset_, since that may be empty; the
  // bytes are thus encoded in the same set that the written meta element declares.
  const QByteArray bytes =
      EncodeWithCharacterReferences(page.value(QStringLiteral("html")).toString(),
                                    page.value(QStringLiteral("charset")).toString());
  // The whole page goes out in a single write, so the stream sees either all of the encoded bytes
  // or, when a step above throws, none.
  stream.Write(bytes.constData(), bytes.size());
  // Serialising works on a copy and does not trip the page's change observer, so the mark needs
  // clearing only for the edits made before.
  if (clearDirty) ClearDirty();
}

// The mark is a variable in the page, set to false when WebBrowser finishes a load and to true by
// its observer at any change. The test is "not false" rather than "true", so a page where the
// variable is not set yet counts as changed.
bool PersistStreamInit::IsDirty() {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  return RunPageScript(*browser_->page(), QStringLiteral("return window.pagewellDirty !== false;"))
      .toBool();
}

// Resets the mark but leaves the observer running, so the next change to the document sets it
// again.
void PersistStreamInit::ClearDirty() {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  RunPageScript(*browser_->page(), QStringLiteral("window.pagewellDirty = false;"));
}

}  // namespace pagewell
