// Opening a page: from the open dialog, the command line or a file dropped on the window. The
// file is read and decoded before the question about unsaved changes, so a file that cannot be
// opened costs the user no answer and leaves the page as it was.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>

#include "editor/DocumentWait.h"
#include "editor/PageDecoding.h"
#include "editor/PastedHtml.h"
#include "editor/WebBrowser.h"
#include "editor/uPagewell.h"
#include "platform/Application.h"
#include "platform/FileDialog.h"
#include "platform/TabSet.h"
#include "platform/UserPrompts.h"

namespace {

// A page larger than this is no hand-written page; reading it would only exhaust memory.
constexpr qint64 kLargestPage = 256 * 1024 * 1024;

// The local file a drop carries, or nothing.
QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return QString();
}

}  // namespace

void TfrmPagewell::acOpenExecute(QObject*) {
  if (OpenPageDlg->Execute()) OpenPage(OpenPageDlg->FileName());
}

void TfrmPagewell::OpenPage(const QString& path) {
  const QString fullPath = QFileInfo(path).absoluteFilePath();
  QFile file(fullPath);
  if (QFileInfo(fullPath).isDir()) {
    ShowOpenError(QStringLiteral("无法打开文件 %1:它是一个文件夹。").arg(fullPath));
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    ShowOpenError(QStringLiteral("无法打开文件 %1:%2").arg(fullPath, file.errorString()));
    return;
  }
  if (file.size() > kLargestPage) {
    ShowOpenError(QStringLiteral("无法打开文件 %1:文件太大,不是网页。").arg(fullPath));
    return;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    ShowOpenError(QStringLiteral("无法读取文件 %1:%2").arg(fullPath, file.errorString()));
    return;
  }
  const pagewell::DecodedPage page = pagewell::DecodePage(bytes);
  if (pagewell::LooksBinary(page.text)) {
    ShowOpenError(QStringLiteral("无法打开文件 %1:它不是文本文件,不是网页。").arg(fullPath));
    return;
  }
  if (!MayDiscardChanges()) return;

  LoadIntoEditor(page.text, fullPath);
  FPagePath = fullPath;
  OpenDlg->SetFileName(fullPath);
  OpenPageDlg->SetFileName(fullPath);
  memHTML->document()->setModified(false);
  bool allowChange = true;
  TabSet1Change(nullptr, 0, allowChange);
  TabSet1->SetTabIndex(0);
  FPageReplaced = false;
}

void TfrmPagewell::ShowOpenError(const QString& text) {
  platform::Application& application = platform::Application::Instance();
  if (application.Terminated()) return;
  platform::MessageBoxRequest box;
  box.owner = this;
  box.text = text;
  box.title = application.Title();
  box.buttons = {platform::MessageButton::Ok};
  box.icon = platform::MessageIcon::Error;
  application.Prompts().ShowMessageBox(box);
}

void TfrmPagewell::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmPagewell::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  platform::Application::Instance().HandleEvent([this, file] { OpenPage(file); });
}

// A file dropped on a view opens like one dropped on the window; other drops on the editing
// view go in cleaned, as pasted content does.
bool TfrmPagewell::HandleDrop(QObject* watched, QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const QString file = DroppedFile(drop->mimeData());
  if (!file.isEmpty()) {
    if (event->type() == QEvent::Drop)
      platform::Application::Instance().HandleEvent([this, file] { OpenPage(file); });
    drop->acceptProposedAction();
    return true;
  }
  // A drag out of the page itself is the engine's own move of the selection.
  if (event->type() != QEvent::Drop || watched == memHTML->viewport() || drop->source())
    return false;
  const QMimeData* data = drop->mimeData();
  if (!data->hasHtml() && !data->hasText()) return false;
  const QString html = data->hasHtml() ? data->html() : QString();
  const QString text = data->text();
  const QPointF at = drop->position() / wb->zoomFactor();
  drop->acceptProposedAction();
  platform::Application::Instance().HandleEvent(
      [this, html, text, at] { pagewell::InsertPasted(*wb, html, text, at); });
  return true;
}
