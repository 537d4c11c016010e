// The answer is written through a shared block so that a callback arriving after the caller
// gave up (the page died) writes to live memory.
#include "editor/PageScript.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

#include "editor/BrowserError.h"

namespace pagewell {

QVariant RunPageScript(QWebEnginePage& page, const QString& functionBody) {
  // A thrown script error would come back as an empty answer; catch it to keep its text.
  const QString script = QStringLiteral(
                             "(function () { try { return { ok: true, value: (function () {\n%1\n"
                             "})() }; } catch (e) { return { ok: false, error: String(e) }; } })()")
                             .arg(functionBody);
  struct Answer {
    bool arrived = false;
    bool rendererEnded = false;
    QVariant value;
  };
  auto answer = std::make_shared<Answer>();
  QPointer<QWebEnginePage> alive(&page);
  const auto ended = QObject::connect(&page, &QWebEnginePage::renderProcessTerminated,
                                      [answer] { answer->rendererEnded = true; });
  page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& value) {
    answer->value = value;
    answer->arrived = true;
  });
  while (!answer->arrived && !answer->rendererEnded && alive)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!alive) throw BrowserError(QStringLiteral("The page was closed before the script answered"));
  QObject::disconnect(ended);
  if (!answer->arrived) throw BrowserError(QStringLiteral("The page's renderer ended"));
  const QVariantMap result = answer->value.toMap();
  if (!result.value(QStringLiteral("ok")).toBool()) {
    const QString error = result.value(QStringLiteral("error")).toString();
    throw BrowserError(error.isEmpty() ? QStringLiteral("The page did not run the script") : error);
  }
  return result.value(QStringLiteral("value"));
}

QString ScriptLiteral(const QVariant& value) {
  // JSON of a one-element array, brackets removed: strings come out quoted and escaped.
  const QByteArray json =
      QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

}  // namespace pagewell
