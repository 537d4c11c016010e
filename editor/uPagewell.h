// Pagewell's window: a formatting toolbar over the page being edited, which is shown in one of
// three views (editing, HTML source, preview) chosen with the tab set along the bottom.
#pragma once

#include <QLatin1String>
#include <QList>
#include <QPixmap>
#include <QString>

#include "Form.h"

class QAction;
class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace pagewell {
class WebBrowser;
}
namespace platform {
class TabSet;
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
  pagewell::WebBrowser* wb2 = nullptr;
  QWidget* ToolButton10 = nullptr;
  QToolButton* ToolButton14 = nullptr;

  void acInitExecute(QObject* Sender);
  void acUninitExecute(QObject* Sender);
  void TabSet1Change(QObject* Sender, int NewTab, bool& AllowChange);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The window's stored layout: controls, positions, captions, pictures (uPagewellLayout.cpp).
  void CreateControls();
  void CreateActions();
  void CreateToolBar();
  void CreatePanels();
  void BindEvents();

  void FillFontList();
  void ShowSource();
  void ShowPreview();

  const QString FPageCharset;
  bool FShown = false;
};
