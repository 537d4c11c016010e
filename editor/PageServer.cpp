// Pages go out as UTF-8 with the character set in the reply's type, which the engine puts before
// any declaration the page carries, so a page read in any character set shows as it was read.
#include "editor/PageServer.h"

#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace pagewell {
namespace {

// Put, Forget and the lookup must all use this form: a request for a stored page with "?a=1" or
// "#top" added still finds it.
QString Key(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded | QUrl::RemoveFragment | QUrl::RemoveQuery);
}

void Reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& body) {
  auto* buffer = new QBuffer(job);  // the job owns what it reads
  buffer->setData(body);
  job->reply(type, buffer);
}

}  // namespace

void RegisterPageScheme() {
  QWebEngineUrlScheme scheme(QByteArray(PageScheme.data(), PageScheme.size()));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl BlankPageUrl() {
  return QUrl(PageScheme + QStringLiteral(":blank"));
}

// Only the scheme differs from the file's own address, which lets requestStarted turn it back into
// a path by setting "file" again.
QUrl PageUrl(const QString& filePath) {
  if (filePath.isEmpty()) return QUrl(PageScheme + QStringLiteral(":untitled"));
  QUrl url = QUrl::fromLocalFile(filePath);
  url.setScheme(PageScheme);
  return url;
}

PageServer& PageServer::Instance() {
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  const QByteArray scheme(PageScheme.data(), PageScheme.size());
  // The cast relies on nothing but this function installing a handler for the scheme on the
  // default profile.
  if (const QWebEngineUrlSchemeHandler* installed = profile->urlSchemeHandler(scheme))
    return *static_cast<PageServer*>(const_cast<QWebEngineUrlSchemeHandler*>(installed));
  // The profile is the parent, so the server and its stored pages live as long as the profile
  // does.
  auto* server = new PageServer(profile);
  profile->installUrlSchemeHandler(scheme, server);
  return *server;
}

void PageServer::Put(const QUrl& url, const QString& html) {
  pages_[Key(url)] = html.toUtf8();
}

void PageServer::Forget(const QUrl& url) {
  // From here on a request for the address is answered from the disk, if a file is there.
  pages_.erase(Key(url));
}

void PageServer::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // Stored text comes first, so a page handed over wins over the file on disk at the same address.
  if (const auto page = pages_.find(Key(url)); page != pages_.end()) {
    Reply(job, "text/html;charset=utf-8", page->second);
    return;
  }
  if (url == BlankPageUrl()) {
    Reply(job, "text/html;charset=utf-8", "<html><head></head><body></body></html>");
    return;
  }
  QUrl fileUrl = url;
  fileUrl.setScheme(QStringLiteral("file"));
  QFile file(fileUrl.toLocalFile());
  // An address with no leading slash, such as the untitled one, names no file; the test comes
  // first, so no open is tried for it.
  if (!url.path().startsWith(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Unlike the replies above, this type names no character set, as the file's bytes go out
  // unconverted.
  const QByteArray type = QMimeDatabase().mimeTypeForFile(file.fileName()).name().toLatin1();
  Reply(job, type, file.readAll());
}

}  // namespace pagewell
