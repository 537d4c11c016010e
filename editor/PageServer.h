// The editor's own URL scheme. A page handed over as text is served under the address of its
// file, so its relative pictures and links resolve against the file's folder and no size limit
// applies; any other address of the scheme serves the file at its path. Pages of the scheme may
// show local files, which a blank page of the engine may not.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <map>

namespace pagewell {

inline constexpr QLatin1String PageScheme("pagewell");

// Tells the engine of the scheme; must run before the application object is made.
void RegisterPageScheme();

// The empty page both browsers start with.
QUrl BlankPageUrl();
// The address a page from this file is served under; an empty path gives an address of no
// folder, for a page that has no file.
QUrl PageUrl(const QString& filePath);

class PageServer : public QWebEngineUrlSchemeHandler {
 public:
  // The server of the default profile, installed on first use.
  static PageServer& Instance();

  // Serves `html` at `url` until it is forgotten or replaced.
  void Put(const QUrl& url, const QString& html);
  void Forget(const QUrl& url);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  std::map<QString, QByteArray> pages_;  // by address, as UTF-8
};

}  // namespace pagewell
