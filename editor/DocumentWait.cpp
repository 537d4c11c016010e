// Blocks in the event loop between reads rather than spinning: the ready state only changes in
// an event, so a read between events would see nothing new.
#include "editor/DocumentWait.h"

#include <QCoreApplication>
#include <QPointer>

#include "editor/BrowserError.h"
#include "editor/WebBrowser.h"

namespace pagewell {

void DocumentWait(WebBrowser& browser) {
  const QPointer<WebBrowser> alive(&browser);
  while (alive && alive->ReadyState() != WebBrowser::ReadyStateComplete)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!alive) throw BrowserError(QStringLiteral("The browser was closed while its page loaded"));
}

}  // namespace pagewell
