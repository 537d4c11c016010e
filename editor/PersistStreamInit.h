// Writes a browser's current document into a stream as HTML in the document's character set.
#pragma once

#include <QPointer>
#include <QString>

namespace pagewell {

class Stream;
class WebBrowser;

class PersistStreamInit {
 public:
  // Writes the whole page: the markup with one meta element at the head of its head declaring
  // the character set, encoded in that set, with characters it lacks as "&#N;" references. The
  // layer keeps no modified state, so `clearDirty` changes nothing. Given the folder the page
  // is written to, addresses of files inside it are written relative to it, and addresses of
  // other local files as absolute file addresses, all readable rather than percent-encoded.
  // Throws BrowserError on any failure, including the stream's.
  void Save(Stream& stream, bool clearDirty, const QString& folder = QString());

 private:
  friend class HtmlDocument;
  explicit PersistStreamInit(WebBrowser& browser);

  QPointer<WebBrowser> browser_;
};

}  // namespace pagewell
