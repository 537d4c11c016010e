// The editing view's own commands: the context menu and its keys, pasting cleaned content, and
// the toolbar following the selection.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWebEnginePage>

#include <chrono>

#include "editor/PastedHtml.h"
#include "editor/SelectionState.h"
#include "editor/WebBrowser.h"
#include "editor/uPagewell.h"
#include "platform/Application.h"
#include "platform/EventBinding.h"
#include "platform/TableSizeDialog.h"

namespace {

constexpr std::chrono::milliseconds kCaretSettles(150);

// Empty cells hold a line break so the caret can enter them.
QString TableHtml(const platform::TableSize& size) {
  QString row = QStringLiteral("<tr>");
  for (int column = 0; column < size.columns; ++column) row += QStringLiteral("<td><br></td>");
  row += QStringLiteral("</tr>");
  return QStringLiteral(
             "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tbody>%1</tbody>"
             "</table>")
      .arg(row.repeated(size.rows));
}

}  // namespace

void TfrmPagewell::BindEditEvents() {
  platform::Bind(acOpen, &QAction::triggered, this, &TfrmPagewell::acOpenExecute);
  platform::Bind(acUndo, &QAction::triggered, this, &TfrmPagewell::acUndoExecute);
  platform::Bind(acRedo, &QAction::triggered, this, &TfrmPagewell::acRedoExecute);
  platform::Bind(acCut, &QAction::triggered, this, &TfrmPagewell::acCutExecute);
  platform::Bind(acCopy, &QAction::triggered, this, &TfrmPagewell::acCopyExecute);
  platform::Bind(acPaste, &QAction::triggered, this, &TfrmPagewell::acPasteExecute);
  platform::Bind(acPastePlain, &QAction::triggered, this, &TfrmPagewell::acPastePlainExecute);
  platform::Bind(acSelectAll, &QAction::triggered, this, &TfrmPagewell::acSelectAllExecute);
  for (QAction* heading : {acHeading1, acHeading2, acHeading3, acParagraph})
    platform::Bind(heading, &QAction::triggered, this, &TfrmPagewell::acHeadingExecute);
  platform::Bind(acBulletList, &QAction::triggered, this, &TfrmPagewell::acBulletListExecute);
  platform::Bind(acNumberedList, &QAction::triggered, this, &TfrmPagewell::acNumberedListExecute);
  platform::Bind(acInsertTable, &QAction::triggered, this, &TfrmPagewell::acInsertTableExecute);
  platform::Bind(acInsertRule, &QAction::triggered, this, &TfrmPagewell::acInsertRuleExecute);
  platform::Bind(acClearFormat, &QAction::triggered, this, &TfrmPagewell::acClearFormatExecute);
  connect(wb, &QWidget::customContextMenuRequested, this, &TfrmPagewell::wbContextPopup);
  connect(wb->page(), &QWebEnginePage::selectionChanged, this, &TfrmPagewell::ScheduleToolbarState);
  wb->SetInputFilter(this);
  memHTML->viewport()->installEventFilter(this);
}

void TfrmPagewell::wbContextPopup(const QPoint& Point) {
  pmEdit->popup(wb->mapToGlobal(Point));
}

// The engine's undo history holds every command the page was given, the toolbar's too.
void TfrmPagewell::acUndoExecute(QObject*) {
  ExecCommand(QStringLiteral("Undo"), false, QString());
}

void TfrmPagewell::acRedoExecute(QObject*) {
  ExecCommand(QStringLiteral("Redo"), false, QString());
}

// A page's script may not reach the clipboard; the engine's own actions may.
void TfrmPagewell::acCutExecute(QObject*) {
  wb->page()->triggerAction(QWebEnginePage::Cut);
}

void TfrmPagewell::acCopyExecute(QObject*) {
  wb->page()->triggerAction(QWebEnginePage::Copy);
}

void TfrmPagewell::acPasteExecute(QObject*) {
  Paste(QClipboard::Clipboard, false);
}

void TfrmPagewell::acPastePlainExecute(QObject*) {
  Paste(QClipboard::Clipboard, true);
}

void TfrmPagewell::Paste(QClipboard::Mode mode, bool plainText, std::optional<QPointF> at) {
  const QMimeData* data = QApplication::clipboard()->mimeData(mode);
  if (!data) return;
  const QString html = !plainText && data->hasHtml() ? data->html() : QString();
  if (html.isEmpty() && !data->hasText()) return;
  pagewell::InsertPasted(*wb, html, data->text(), at);
  ScheduleToolbarState();
}

void TfrmPagewell::acSelectAllExecute(QObject*) {
  ExecCommand(QStringLiteral("SelectAll"), false, QString());
}

void TfrmPagewell::acHeadingExecute(QObject* Sender) {
  ExecCommand(QStringLiteral("FormatBlock"), false, static_cast<QAction*>(Sender)->data());
}

void TfrmPagewell::acBulletListExecute(QObject*) {
  ExecCommand(QStringLiteral("InsertUnorderedList"), false, QString());
}

void TfrmPagewell::acNumberedListExecute(QObject*) {
  ExecCommand(QStringLiteral("InsertOrderedList"), false, QString());
}

void TfrmPagewell::acInsertTableExecute(QObject*) {
  if (const std::optional<platform::TableSize> size = platform::AskTableSize(this))
    ExecCommand(QStringLiteral("InsertHTML"), false, TableHtml(*size));
}

void TfrmPagewell::acInsertRuleExecute(QObject*) {
  ExecCommand(QStringLiteral("InsertHorizontalRule"), false, QString());
}

void TfrmPagewell::acClearFormatExecute(QObject*) {
  ExecCommand(QStringLiteral("RemoveFormat"), false, QString());
}

QAction* TfrmPagewell::EditShortcut(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : pmEdit->actions())
    if (action->shortcuts().contains(pressed)) return action;
  return nullptr;
}

// The engine takes its editing keys before any shortcut sees them, and would paste content
// uncleaned; the menu's keys are therefore taken from it here.
bool TfrmPagewell::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      if (watched != memHTML->viewport() && EditShortcut(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::KeyPress:
      if (watched == memHTML->viewport()) break;
      if (QAction* action = EditShortcut(*static_cast<QKeyEvent*>(event))) {
        action->trigger();
        return true;
      }
      break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
      if (watched == memHTML->viewport()) break;
      // The engine moves the caret some time after the event; asking again later catches it.
      ScheduleToolbarState();
      QTimer::singleShot(kCaretSettles, this, &TfrmPagewell::ScheduleToolbarState);
      break;
    case QEvent::MouseButtonPress: {
      // The X11 middle click pastes the primary selection; it goes in cleaned as well.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (watched == memHTML->viewport() || mouse->button() != Qt::MiddleButton) break;
      const QPointF at = mouse->position() / wb->zoomFactor();
      platform::Application::Instance().HandleEvent(
          [this, at] { Paste(QClipboard::Selection, false, at); });
      return true;
    }
    default:
      break;
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
      event->type() == QEvent::Drop)
    return HandleDrop(watched, event);
  return platform::Form::eventFilter(watched, event);
}

// Asked once the events at hand are handled, so a burst of keys asks once.
void TfrmPagewell::ScheduleToolbarState() {
  if (FStatePending) return;
  FStatePending = true;
  QTimer::singleShot(0, this, [this] {
    FStatePending = false;
    if (wb->ReadyState() != pagewell::WebBrowser::ReadyStateComplete) return;
    pagewell::AskSelectionState(
        *wb, [this](const pagewell::SelectionState& state) { ShowSelectionState(state); });
  });
}

void TfrmPagewell::ShowSelectionState(const pagewell::SelectionState& state) {
  acBold->setChecked(state.bold);
  acItalic->setChecked(state.italic);
  acUnderline->setChecked(state.underline);
  acALeft->setChecked(state.alignLeft);
  acACentre->setChecked(state.alignCentre);
  acARight->setChecked(state.alignRight);
  // Setting the lists' selection sends no command; a face or size not listed shows empty.
  cbFName->setCurrentIndex(cbFName->findText(state.fontName, Qt::MatchFixedString));
  cbFSize->setCurrentIndex(cbFSize->findText(state.fontSize));
}
