// A handle on the document a browser holds: design mode, character set, editing commands, the
// body, and its serialisation. Every call reaches the browser's current document.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include "editor/HtmlElement.h"
#include "editor/PersistStreamInit.h"

namespace pagewell {

class WebBrowser;

class HtmlDocument {
 public:
  // "on" makes the page editable in place, "off" ends that.
  void SetDesignMode(const QString& value);
  // Records the character set the document is saved in; throws BrowserError for a name that is
  // no known character set.
  void SetCharset(const QString& charset);
  // Runs an editing command on the selection; returns whether the browser carried it out. An
  // integer colour is a colour reference. With `showUI`, "CreateLink" and "InsertImage" first
  // ask for the address in a dialog that proposes `value`; a cancelled dialog sends nothing
  // and returns false.
  bool ExecCommand(const QString& command, bool showUI, const QVariant& value);
  // Throws BrowserError when the document has no body.
  HtmlElement Body();
  // The address relative addresses resolve against.
  QString BaseURI();
  // Makes relative addresses resolve against `url`, through a base element of the head.
  void SetBaseURI(const QString& url);
  // Gives the document the large page view of WebBrowser.h, or takes it away.
  void SetLargePageView(bool on);
  PersistStreamInit PersistStream();

 private:
  friend class WebBrowser;
  explicit HtmlDocument(WebBrowser& browser);
  WebBrowser& Browser() const;

  QPointer<WebBrowser> browser_;
};

}  // namespace pagewell
