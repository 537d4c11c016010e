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

// Any charset declaration the page carries is dropped so the written one is the only one.
constexpr auto SerialiseScript = R"(
const source = document.documentElement;
if (!source) throw new Error('The document has no markup to save');
const copy = document.implementation.createHTMLDocument('');
copy.replaceChild(copy.importNode(source, true), copy.documentElement);
for (const meta of copy.querySelectorAll('meta')) {
  if (meta.hasAttribute('charset') ||
      (meta.getAttribute('http-equiv') || '').toLowerCase() === 'content-type')
    meta.remove();
}
const charset = %1 || document.characterSet;
const root = copy.documentElement;
const head = copy.head || root.insertBefore(copy.createElement('head'), root.firstChild);
const declaration = copy.createElement('meta');
declaration.setAttribute('http-equiv', 'Content-Type');
declaration.setAttribute('content', 'text/html; charset=' + charset);
head.insertBefore(declaration, head.firstChild);
return { html: root.outerHTML, charset: charset };
)";

}  // namespace

PersistStreamInit::PersistStreamInit(WebBrowser& browser) : browser_(&browser) {}

void PersistStreamInit::Save(Stream& stream, [[maybe_unused]] bool clearDirty) {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  const QVariantMap page =
      RunPageScript(*browser_->page(),
                    QString::fromLatin1(SerialiseScript).arg(ScriptLiteral(browser_->charset_)))
          .toMap();
  const QByteArray bytes =
      EncodeWithCharacterReferences(page.value(QStringLiteral("html")).toString(),
                                    page.value(QStringLiteral("charset")).toString());
  stream.Write(bytes.constData(), bytes.size());
}

}  // namespace pagewell
