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
  // the character set, encoded in that set, with characters it lacks as "&#N;" references. With
  // `clearDirty`, the document counts as unchanged once the stream took the page. Given the folder
  // the page is written to, addresses of files inside it are written relative to it, and addresses
  // of other local files as absolute file addresses, all readable rather than percent-encoded.
  // Throws BrowserError on any failure, including the stream's.
  void Save(Stream& stream, bool clearDirty, const QString& folder = QString());
  // Whether the document changed since it loaded or since the last ClearDirty.
  bool IsDirty();
  void ClearDirty();

 private:
  friend class HtmlDocument;
  explicit PersistStreamInit(WebBrowser& browser);

  QPointer<WebBrowser> browser_;
};

}  // namespace pagewell
