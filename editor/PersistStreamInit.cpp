// The page is serialised from a copy in an inert document, so the declaration of the character
// set is put in without touching the page being edited and without loading its images again.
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
const copy = document.implementation.createHTMLDocument('');
copy.replaceChild(copy.importNode(source, true), copy.documentElement);
for (const view of copy.querySelectorAll('[data-pagewell-view]')) view.remove();
for (const meta of copy.querySelectorAll('meta')) {
  if (meta.hasAttribute('charset') ||
      (meta.getAttribute('http-equiv') || '').toLowerCase() === 'content-type')
    meta.remove();
}
const charset = %1 || document.characterSet;
const folder = %2;
if (folder) relativiseAddresses(copy, folder.endsWith('/') ? folder : folder + '/');
const root = copy.documentElement;
const head = copy.head || root.insertBefore(copy.createElement('head'), root.firstChild);
const declaration = copy.createElement('meta');
declaration.setAttribute('http-equiv', 'Content-Type');
declaration.setAttribute('content', 'text/html; charset=' + charset);
head.insertBefore(declaration, head.firstChild);
return { html: root.outerHTML, charset: charset };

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
function relativiseAddresses(copy, prefix) {
  const basePath = filePath(new URL(document.baseURI));
  const baseFolder = basePath && basePath.slice(0, basePath.lastIndexOf('/') + 1);
  for (const element of copy.querySelectorAll('[src], [href], [background]')) {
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
      if (path.startsWith(prefix))
        element.setAttribute(name, readable(path.slice(prefix.length)) + rest);
      else if (written || baseFolder !== prefix)
        element.setAttribute(name, 'file://' + readable(path) + rest);
    }
  }
}
)";

}  // namespace

PersistStreamInit::PersistStreamInit(WebBrowser& browser) : browser_(&browser) {}

void PersistStreamInit::Save(Stream& stream, bool clearDirty, const QString& folder) {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  const QVariantMap page =
      RunPageScript(*browser_->page(),
                    QString::fromLatin1(SerialiseScript)
                        .arg(ScriptLiteral(browser_->charset_), ScriptLiteral(folder)))
          .toMap();
  const QByteArray bytes =
      EncodeWithCharacterReferences(page.value(QStringLiteral("html")).toString(),
                                    page.value(QStringLiteral("charset")).toString());
  stream.Write(bytes.constData(), bytes.size());
  if (clearDirty) ClearDirty();
}

bool PersistStreamInit::IsDirty() {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  return RunPageScript(*browser_->page(), QStringLiteral("return window.pagewellDirty !== false;"))
      .toBool();
}

void PersistStreamInit::ClearDirty() {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  RunPageScript(*browser_->page(), QStringLiteral("window.pagewellDirty = false;"));
}

}  // namespace pagewell
