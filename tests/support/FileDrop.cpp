// Drag-and-drop events carrying file URLs.
#include "tests/support/FileDrop.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace testsupport {

bool DropFiles(QWidget* target, QPoint at, const QStringList& files) {
  // Lives on the stack: the events only point to it, and sendEvent returns after delivery, so it
  // outlasts both.
  QMimeData data;
  QList<QUrl> urls;
  QStringList texts;
  for (const QString& file : files) {
    urls << QUrl::fromLocalFile(file);
    texts << urls.back().toString();
  }
  data.setUrls(urls);
  data.setText(texts.join(QLatin1Char('\n')));
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A refused enter ends the drag, as in Qt's own handling, so the target never sees a drop it had
  // not agreed to.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace testsupport
