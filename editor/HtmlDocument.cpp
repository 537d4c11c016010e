// Design mode and the character set are also recorded in the browser, which keeps them across
// a reload and serialises the page in that character set.
#include "editor/HtmlDocument.h"

#include "editor/AddressDialog.h"
#include "editor/BrowserError.h"
#include "editor/Charset.h"
#include "editor/CommandValue.h"
#include "editor/PageScript.h"
#include "editor/WebBrowser.h"

namespace pagewell {

HtmlDocument::HtmlDocument(WebBrowser& browser) : browser_(&browser) {}

// The pointer turns null when the browser is destroyed, so a handle that outlives it throws here
// instead of reaching freed memory.
WebBrowser& HtmlDocument::Browser() const {
  if (!browser_) throw BrowserError(QStringLiteral("The browser of the document is gone"));
  return *browser_;
}

void HtmlDocument::SetDesignMode(const QString& value) {
  WebBrowser& browser = Browser();
  // The script reads the mode back after setting it, so the browser records what the engine
  // settled on, not the text passed in.
  const QString script = QStringLiteral("document.designMode = %1;\nreturn document.designMode;")
                             .arg(ScriptLiteral(value));
  browser.designMode_ = RunPageScript(*browser.page(), script).toString();
}

void HtmlDocument::SetCharset(const QString& charset) {
  WebBrowser& browser = Browser();
  // Checked before the assignment, so an unknown name leaves the recorded character set as it was.
  if (!IsKnownCharset(charset))
    throw BrowserError(QStringLiteral("Unknown character set \"%1\"").arg(charset));
  browser.charset_ = charset;
}

namespace {

std::optional<AddressKind> AddressKindOf(const QString& command) {
  if (command.compare(QLatin1String("CreateLink"), Qt::CaseInsensitive) == 0)
    return AddressKind::Link;
  if (command.compare(QLatin1String("InsertImage"), Qt::CaseInsensitive) == 0)
    return AddressKind::Image;
  return std::nullopt;
}

}  // namespace

bool HtmlDocument::ExecCommand(const QString& command, bool showUI, const QVariant& value) {
  WebBrowser& browser = Browser();
  QVariant engineValue = EngineCommandValue(command, value);
  // The engine ignores the flag and has no dialogs, so the layer asks in their place.
  const std::optional<AddressKind> addressKind = AddressKindOf(command);
  if (showUI && addressKind) {
    // The dialog proposes the caller's own value; the address it returns then replaces the engine
    // value altogether.
    const std::optional<QString> address = AskAddress(&browser, *addressKind, value.toString());
    // No script runs here, and the caller cannot tell this false from a command the engine
    // refused.
    if (!address) return false;
    engineValue = *address;
  }
  // All three literals go in through one arg call, which fills the places in a single pass.
  // Chained calls would also replace a "%2" that happens to stand inside the command or the
  // address.
  const QString script =
      QStringLiteral("return document.execCommand(%1, %2, %3);")
          .arg(ScriptLiteral(command), ScriptLiteral(showUI), ScriptLiteral(engineValue));
  return RunPageScript(*browser.page(), script).toBool();
}

HtmlElement HtmlDocument::Body() {
  WebBrowser& browser = Browser();
  // This holds only for the moment of the call: the handle keeps the expression, not the element,
  // and looks the body up again each time.
  if (!RunPageScript(*browser.page(), QStringLiteral("return document.body !== null;")).toBool())
    throw BrowserError(QStringLiteral("The document has no body"));
  return HtmlElement(browser, QStringLiteral("document.body"));
}

QString HtmlDocument::BaseURI() {
  return RunPageScript(*Browser().page(), QStringLiteral("return document.baseURI;")).toString();
}

// An existing base element in the head is reused, so a second call changes the address rather than
// adding another base. A new one goes in as the head's first child, ahead of elements with
// relative addresses. A missing head is created before the body.
void HtmlDocument::SetBaseURI(const QString& url) {
  RunPageScript(
      *Browser().page(),
      QStringLiteral("const head = document.head || document.documentElement.insertBefore(\n"
                     "    document.createElement('head'), document.body);\n"
                     "const base = head.querySelector('base') ||\n"
                     "    head.insertBefore(document.createElement('base'), head.firstChild);\n"
                     "base.href = %1;")
          .arg(ScriptLiteral(url)));
}

void HtmlDocument::SetLargePageView(bool on) {
  // Both pieces form one function body, so what the first declares is in scope for the call.
  RunPageScript(*Browser().page(),
                LargePageViewScript() +
                    QStringLiteral("pagewellLargePageView(document, %1);").arg(ScriptLiteral(on)));
}

PersistStreamInit HtmlDocument::PersistStream() {
  return PersistStreamInit(Browser());
}

}  // namespace pagewell
