// Helpers of the Pagewell window tests: showing the window (which runs start-up), clicking its
// tabs, and reading which view is in front.
#pragma once

#include <QTest>

#include <memory>

#include "editor/PageScript.h"
#include "editor/WebBrowser.h"
#include "editor/uPagewell.h"
#include "platform/TabSet.h"

namespace pagewelltest {

// A window not shown yet: its first showing runs start-up.
inline std::unique_ptr<TfrmPagewell> NewPagewell(const QString& pageCharset = PageCharset) {
  return std::make_unique<TfrmPagewell>(pageCharset);
}

inline void ClickTab(TfrmPagewell& window, int tab) {
  QTest::mouseClick(window.TabSet1, Qt::LeftButton, {}, window.TabSet1->tabRect(tab).center());
}

// The panel of the three that lies in front: the last of them among the window's children.
inline QString FrontPanel(const TfrmPagewell& window) {
  QString front;
  for (const QObject* child : window.children())
    if (child->objectName().startsWith(QLatin1String("pnl0"))) front = child->objectName();
  return front;
}

inline QString PageScript(pagewell::WebBrowser& browser, const QString& body) {
  return pagewell::RunPageScript(*browser.page(), body).toString();
}

// What the source view shows for a page whose body holds `body`.
inline QString SourceOf(const QString& body) {
  return QStringLiteral(
             "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
             "charset=gb2312\"></head><body>%1</body></html>")
      .arg(body);
}

}  // namespace pagewelltest
