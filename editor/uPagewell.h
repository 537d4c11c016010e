// Pagewell's window: a formatting toolbar over the page being edited, which is shown in one of
// three views (editing, HTML source, preview) chosen with the tab set along the bottom. Pages are
// opened with Ctrl+O, from the command line or by a drop; the editing view's context menu holds
// the editing commands the toolbar lacks.
#pragma once

#include <QClipboard>
#include <QLatin1String>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include "platform/Form.h"

class QAction;
class QComboBox;
class QMenu;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QPlainTextEdit;
class QToolButton;

namespace pagewell {
class WebBrowser;
struct SelectionState;
}  // namespace pagewell
namespace platform {
class FileDialog;
class TabSet;
class TColourPopupMenu;
class ToolBar;
}  // namespace platform

// The character set the page is given at start-up and serialised in.
inline constexpr QLatin1String PageCharset("gb2312");

class TfrmPagewell : public platform::Form {
 public:
  // The program always gives the page character set; a test gives another to see it fail.
  explicit TfrmPagewell(const QString& APageCharset = PageCharset);
  ~TfrmPagewell() override;

  platform::ToolBar* ToolBar1 = nullptr;
  QWidget* ToolButton1 = nullptr;
  QToolButton* ToolButton2 = nullptr;
  QToolButton* ToolButton3 = nullptr;
  QToolButton* ToolButton4 = nullptr;
  QObject* ActionList = nullptr;
  QAction* acInit = nullptr;
  QAction* acUninit = nullptr;
  QAction* acBold = nullptr;
  QAction* acItalic = nullptr;
  QAction* acUnderline = nullptr;
  QAction* acFName = nullptr;
  QAction* acFSize = nullptr;
  QAction* acFColor = nullptr;
  QAction* acLink = nullptr;
  QAction* acImg = nullptr;
  platform::TabSet* TabSet1 = nullptr;
  QWidget* pnl00 = nullptr;
  QWidget* pnl01 = nullptr;
  QWidget* pnl02 = nullptr;
  pagewell::WebBrowser* wb = nullptr;
  QComboBox* cbFName = nullptr;
  QComboBox* cbFSize = nullptr;
  QList<QPixmap> img16;
  QList<QPixmap> img16_d;
  QList<QPixmap> img16_h;
  QToolButton* ToolButton5 = nullptr;
  QWidget* ToolButton6 = nullptr;
  QToolButton* ToolButton7 = nullptr;
  QToolButton* ToolButton8 = nullptr;
  QToolButton* ToolButton9 = nullptr;
  QWidget* ToolButton11 = nullptr;
  QToolButton* ToolButton12 = nullptr;
  QToolButton* ToolButton13 = nullptr;
  QAction* acALeft = nullptr;
  QAction* acACentre = nullptr;
  QAction* acARight = nullptr;
  QAction* acSave = nullptr;
  QPlainTextEdit* memHTML = nullptr;
  platform::TColourPopupMenu* pmC = nullptr;
  pagewell::WebBrowser* wb2 = nullptr;
  QWidget* ToolButton10 = nullptr;
  QToolButton* ToolButton14 = nullptr;
  std::unique_ptr<platform::FileDialog> OpenDlg;

  // Reached by keyboard and the editing view's context menu `pmEdit`, not by the toolbar.
  QAction* acOpen = nullptr;
  QAction* acUndo = nullptr;
  QAction* acRedo = nullptr;
  QAction* acCut = nullptr;
  QAction* acCopy = nullptr;
  QAction* acPaste = nullptr;
  QAction* acPastePlain = nullptr;
  QAction* acSelectAll = nullptr;
  QAction* acHeading1 = nullptr;
  QAction* acHeading2 = nullptr;
  QAction* acHeading3 = nullptr;
  QAction* acParagraph = nullptr;
  QAction* acBulletList = nullptr;
  QAction* acNumberedList = nullptr;
  QAction* acInsertTable = nullptr;
  QAction* acInsertRule = nullptr;
  QAction* acClearFormat = nullptr;
  QMenu* pmEdit = nullptr;
  std::unique_ptr<platform::FileDialog> OpenPageDlg;

  void acInitExecute(QObject* Sender);
  void acUninitExecute(QObject* Sender);
  void TabSet1Change(QObject* Sender, int NewTab, bool& AllowChange);
  void acBoldExecute(QObject* Sender);
  void acItalicExecute(QObject* Sender);
  void acUnderlineExecute(QObject* Sender);
  void acFNameExecute(QObject* Sender);
  void acFSizeExecute(QObject* Sender);
  void acFColorExecute(QObject* Sender);
  void acALeftExecute(QObject* Sender);
  void acACentreExecute(QObject* Sender);
  void acARightExecute(QObject* Sender);
  void acLinkExecute(QObject* Sender);
  void acImgExecute(QObject* Sender);
  void ToolButton5MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                          const QPoint& Point);
  void pmCSelectColour(QObject* Sender);
  void acSaveExecute(QObject* Sender);

  void acOpenExecute(QObject* Sender);
  void acUndoExecute(QObject* Sender);
  void acRedoExecute(QObject* Sender);
  void acCutExecute(QObject* Sender);
  void acCopyExecute(QObject* Sender);
  void acPasteExecute(QObject* Sender);
  void acPastePlainExecute(QObject* Sender);
  void acSelectAllExecute(QObject* Sender);
  void acHeadingExecute(QObject* Sender);  // serves the three headings and the paragraph
  void acBulletListExecute(QObject* Sender);
  void acNumberedListExecute(QObject* Sender);
  void acInsertTableExecute(QObject* Sender);
  void acInsertRuleExecute(QObject* Sender);
  void acClearFormatExecute(QObject* Sender);
  void wbContextPopup(const QPoint& Point);

  // Opens the page file at `path` in the editing view; a file that cannot be read or holds no
  // text is reported and the page stays. Asks first when the page has unsaved changes.
  void OpenPage(const QString& path);
  // A page to open once start-up is done: the command line's.
  void SetStartPage(const QString& path) { FStartPage = path; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Asks before a page changed since it was last saved (or since start-up) is lost.
  void closeEvent(QCloseEvent* event) override;
  // Files dropped anywhere on the window are opened.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The editing view's keys, drops and middle clicks, before the engine takes them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's stored layout: controls, positions, captions, pictures (uPagewellLayout.cpp).
  void CreateControls();
  void CreateActions();
  void CreateToolBar();
  void CreatePanels();
  void CreateComponents();
  void CreateEditActions();
  void CreateEditMenu();
  void BindEvents();
  void BindEditEvents();

  void FillFontList();
  void ShowSource();
  void ShowPreview();
  void ExecCommand(const QString& command, bool showUI, const QVariant& value);
  bool PageChangedSinceSaved();
  // The question the close asks; true when the page may be replaced or left.
  bool MayDiscardChanges();
  void ShowOpenError(const QString& text);
  void LoadIntoEditor(const QString& html, const QString& path);
  void ApplySourceEdits();
  void Paste(QClipboard::Mode mode, bool plainText, std::optional<QPointF> at = std::nullopt);
  QAction* EditShortcut(const QKeyEvent& key) const;
  bool HandleDrop(QObject* watched, QEvent* event);
  void ScheduleToolbarState();
  void ShowSelectionState(const pagewell::SelectionState& state);

  const QString FPageCharset;
  bool FShown = false;
  bool FPageReplaced = false;  // by the source view's text, since the last save or opening
  QString FPagePath;           // the file the page was opened from, against which it resolves
  QString FStartPage;
  bool FStatePending = false;
};
