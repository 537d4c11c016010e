// Pagewell's window: a formatting toolbar over the page being edited, which is shown in one of
// three views (editing, HTML source, preview) chosen with the tab set along the bottom.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <memory>

#include "platform/Form.h"

class QAction;
class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace pagewell {
class WebBrowser;
}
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

 protected:
  void showEvent(QShowEvent* event) override;
  // Asks before a page changed since it was last saved (or since start-up) is lost.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The window's stored layout: controls, positions, captions, pictures (uPagewellLayout.cpp).
  void CreateControls();
  void CreateActions();
  void CreateToolBar();
  void CreatePanels();
  void CreateComponents();
  void BindEvents();

  void FillFontList();
  void ShowSource();
  void ShowPreview();
  void ExecCommand(const QString& command, bool showUI, const QVariant& value);
  QByteArray PageAsSaved();
  bool PageChangedSinceSaved();

  const QString FPageCharset;
  bool FShown = false;
  QByteArray FSavedPage;  // the page as last saved, or as start-up left it
};
