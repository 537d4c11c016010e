// The page's own command states, so the toolbar agrees with what the commands would toggle.
#include "editor/SelectionState.h"

#include <QPointer>
#include <QVariantMap>
#include <QWebEngineScript>

#include "editor/WebBrowser.h"

namespace pagewell {
namespace {

// Wrapped in a function that is called at once, because runJavaScript answers with the value of
// the last expression. A font value of '"DejaVu Sans", serif' is cut at the comma and stripped of
// its quotes, giving DejaVu Sans. Justified text is not asked for, so it shows as none of the
// three alignments.
constexpr auto StateScript = R"((function () {
  const state = name => document.queryCommandState(name);
  const face = String(document.queryCommandValue('fontName') || '').split(',')[0];
  return {
    bold: state('bold'), italic: state('italic'), underline: state('underline'),
    left: state('justifyLeft'), centre: state('justifyCenter'), right: state('justifyRight'),
    fontName: face.trim().replace(/^["']|["']$/g, ''),
    fontSize: String(document.queryCommandValue('fontSize') || '')
  };
})())";

}  // namespace

// The guarded pointer goes into the callback in place of the reference, which could dangle by the
// time the page answers. The state is that of the moment the script ran, so the selection may have
// moved on since.
void AskSelectionState(WebBrowser& browser, std::function<void(const SelectionState&)> answer) {
  const QPointer<WebBrowser> alive(&browser);
  // Runs in the application's script world, as WebBrowser turns off scripts of the page's own
  // world.
  browser.page()->runJavaScript(QString::fromLatin1(StateScript),
                                QWebEngineScript::ApplicationWorld,
                                [alive, answer = std::move(answer)](const QVariant& result) {
                                  // A page being destroyed answers its pending scripts with
                                  // nothing.
                                  if (!alive || !result.isValid()) return;
                                  // The keys must match those of StateScript: a missing one reads
                                  // as false or as an empty string, without any error.
                                  const QVariantMap map = result.toMap();
                                  SelectionState state;
                                  state.bold = map.value(QStringLiteral("bold")).toBool();
                                  state.italic = map.value(QStringLiteral("italic")).toBool();
                                  state.underline = map.value(QStringLiteral("underline")).toBool();
                                  // The script's names for the alignments are shorter than the
                                  // fields' names.
                                  state.alignLeft = map.value(QStringLiteral("left")).toBool();
                                  state.alignCentre = map.value(QStringLiteral("centre")).toBool();
                                  state.alignRight = map.value(QStringLiteral("right")).toBool();
                                  state.fontName = map.value(QStringLiteral("fontName")).toString();
                                  state.fontSize = map.value(QStringLiteral("fontSize")).toString();
                                  answer(state);
                                });
}

}  // namespace pagewell
