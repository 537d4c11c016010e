// Pagewell's window layout: controls, positions, captions, hints and pictures.
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include "editor/ToolPictures.h"
#include "editor/WebBrowser.h"
#include "editor/uPagewell.h"
#include "platform/ColourPopupMenu.h"
#include "platform/FileDialog.h"
#include "platform/TabSet.h"
#include "platform/ToolBar.h"

namespace {

// An action's caption is its own name and is never shown; its hint is the tooltip.
QAction* NewAction(QObject* list, const QString& name, const QString& hint = QString(),
                   const QIcon& picture = QIcon()) {
  // The list is the action's parent and so deletes it; the window owns the list in turn, and
  // nothing here needs freeing by hand.
  auto* action = new QAction(picture, name, list);
  action->setObjectName(name);
  // With no hint set, Qt offers the action's text as the tooltip, which here would be the bare
  // name. Give a hint to any action that gets a button.
  if (!hint.isEmpty()) action->setToolTip(hint);
  return action;
}

// The default action supplies the button's picture, tooltip, enabled state and checked state, and
// a click triggers it. Later changes are therefore made on the action, as ShowSelectionState does
// with setChecked, and not on the button.
QToolButton* NewButton(platform::ToolBar* bar, const QString& name, QAction* action) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIconSize(QSize(16, 16));
  // A click must not take the keyboard from the editing view, where the user goes on typing after
  // a formatting command.
  button->setFocusPolicy(Qt::NoFocus);
  button->setDefaultAction(action);
  bar->AddItem(button, 23);
  return button;
}

// The user can only pick a listed entry. An index of -1, which findText returns for an unknown
// face or size, leaves the box blank.
QComboBox* NewDropDownList(platform::ToolBar* bar, const QString& name, int width) {
  auto* list = new QComboBox(bar);
  list->setObjectName(name);
  list->setEditable(false);
  bar->AddItem(list, width);
  return list;
}

// The object name is used at run time: TabSet1Change builds "pnl0" plus the tab's index and looks
// the panel up by it, so tab 1 raises "pnl01". A renamed panel would no longer come to the front.
QWidget* NewPanel(QWidget* window, const QString& name) {
  auto* panel = new QWidget(window);
  panel->setObjectName(name);
  panel->setAutoFillBackground(true);  // covers the panels behind it
  return panel;
}

}  // namespace

// Runs in the constructor before BindEvents, which connects the controls made here. The order of
// the calls matters: the actions take their pictures from the lists, the toolbar's buttons take
// the actions, the edit actions go into the ActionList that CreateActions makes, and the edit menu
// needs both those actions and the editing view from CreatePanels.
void TfrmPagewell::CreateControls() {
  setWindowTitle(QStringLiteral("Pagewell v1.0 -- www.corvane.example"));
  // Unlike the line tools' windows, this one is sizeable: a normal frame.
  setWindowFlags(Qt::Window);
  resize(862, 466);

  // CreateActions reads all three lists with the same index, so a picture must have the same place
  // in each.
  img16 = pagewell::NormalToolPictures();
  img16_d = pagewell::GreyedToolPictures(img16);
  img16_h = pagewell::HighlightedToolPictures(img16);

  CreateActions();
  CreateToolBar();
  CreatePanels();
  CreateComponents();
  CreateEditActions();
  CreateEditMenu();
  // Without this the window would get no drag or drop events of its own, and dragEnterEvent and
  // dropEvent would not run.
  setAcceptDrops(true);

  TabSet1 = new platform::TabSet(this);
  TabSet1->setObjectName(QStringLiteral("TabSet1"));
  // The order of the tabs is their meaning: TabSet1Change gets the index and treats 0 as editing,
  // 1 as the HTML source and 2 as the preview. Moving a tab means changing those tests and the
  // panel names too.
  TabSet1->addTab(QStringLiteral("编辑"));
  TabSet1->addTab(QStringLiteral("源文件"));
  TabSet1->addTab(QStringLiteral("浏览"));
  // The change handler is not set until BindEvents, so this selection does not run TabSet1Change;
  // acInitExecute calls it for tab 0 at start-up.
  TabSet1->SetTabIndex(0);
  TabSet1->setFixedHeight(21);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1, 0, 0);
  // One cell for the three panels: they lie on top of each other, the last raised in front.
  for (QWidget* panel : {pnl01, pnl02, pnl00}) layout->addWidget(panel, 1, 0);
  layout->addWidget(TabSet1, 2, 0);
  // Only the panels' row stretches, so extra height goes to the page and not to the toolbar or the
  // tabs.
  layout->setRowStretch(1, 1);
  pnl00->raise();
}

void TfrmPagewell::CreateActions() {
  ActionList = new QObject(this);
  ActionList->setObjectName(QStringLiteral("ActionList"));
  // Each picture in all three states: QToolButton shows Active mode under the mouse.
  auto picture = [this](int index) {
    QIcon icon;
    icon.addPixmap(img16[index], QIcon::Normal);
    icon.addPixmap(img16_d[index], QIcon::Disabled);
    icon.addPixmap(img16_h[index], QIcon::Active);
    return icon;
  };
  using namespace pagewell;
  acInit = NewAction(ActionList, QStringLiteral("acInit"));
  acUninit = NewAction(ActionList, QStringLiteral("acUninit"));
  acBold =
      NewAction(ActionList, QStringLiteral("acBold"), QStringLiteral("粗体"), picture(PictureBold));
  acItalic = NewAction(ActionList, QStringLiteral("acItalic"), QStringLiteral("斜体"),
                       picture(PictureItalic));
  acUnderline = NewAction(ActionList, QStringLiteral("acUnderline"), QStringLiteral("下划线"),
                          picture(PictureUnderline));
  // The font name and size have no button. Their drop-down lists are bound to the same handlers in
  // BindEvents, and those read the list's current text.
  acFName = NewAction(ActionList, QStringLiteral("acFName"));
  acFSize = NewAction(ActionList, QStringLiteral("acFSize"), QStringLiteral("字体大小"));
  acFColor = NewAction(ActionList, QStringLiteral("acFColor"), QStringLiteral("字体颜色"),
                       picture(PictureFontColour));
  acLink = NewAction(ActionList, QStringLiteral("acLink"), QStringLiteral("加入网页链接"),
                     picture(PictureLink));
  acImg = NewAction(ActionList, QStringLiteral("acImg"), QStringLiteral("插入图片"),
                    picture(PictureImage));
  acALeft = NewAction(ActionList, QStringLiteral("acALeft"), QStringLiteral("左边对齐"),
                      picture(PictureAlignLeft));
  acACentre = NewAction(ActionList, QStringLiteral("acACentre"), QStringLiteral("居中"),
                        picture(PictureCentre));
  acARight = NewAction(ActionList, QStringLiteral("acARight"), QStringLiteral("右边对齐"),
                       picture(PictureAlignRight));
  acSave = NewAction(ActionList, QStringLiteral("acSave"), QStringLiteral("保存内容"),
                     picture(PictureSave));
  // The toolbar shows the selection's state in these buttons.
  for (QAction* action : {acBold, acItalic, acUnderline, acALeft, acACentre, acARight})
    action->setCheckable(true);
  // The shortcut keeps Qt's default context, the whole window, so unlike the menu's keys it also
  // works from the source view, whose edits acSaveExecute applies before it writes.
  acSave->setShortcut(QKeySequence::Save);
  addAction(acSave);
}

void TfrmPagewell::CreateEditActions() {
  // Shown in the context menu, so their captions are the user's words.
  auto shown = [this](const QString& name, const QString& caption,
                      const QList<QKeySequence>& keys = {}) {
    QAction* action = NewAction(ActionList, name);
    // Replaces the action's name, which NewAction set as the text and the menu would otherwise
    // show.
    action->setText(caption);
    action->setShortcuts(keys);
    // Limits the keys to the widget that holds the actions and its children. With the window's
    // context, Ctrl+Z or Ctrl+V typed in the source view would compete with the memo's own undo
    // and paste.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return action;
  };
  acOpen = shown(QStringLiteral("acOpen"), QStringLiteral("打开..."), {QKeySequence::Open});
  // Opening must work from every view, and acOpen is not in the context menu, so it takes the
  // window's context and is added to the window itself.
  acOpen->setShortcutContext(Qt::WindowShortcut);
  addAction(acOpen);
  acUndo =
      shown(QStringLiteral("acUndo"), QStringLiteral("撤销"), {QKeySequence(Qt::CTRL | Qt::Key_Z)});
  acRedo =
      shown(QStringLiteral("acRedo"), QStringLiteral("重做"),
            {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  acCut =
      shown(QStringLiteral("acCut"), QStringLiteral("剪切"), {QKeySequence(Qt::CTRL | Qt::Key_X)});
  acCopy =
      shown(QStringLiteral("acCopy"), QStringLiteral("复制"), {QKeySequence(Qt::CTRL | Qt::Key_C)});
  // Both usual paste keys are listed because eventFilter catches only keys found on the menu's
  // actions. A paste key left out would go on to the engine, past the cleaning that Paste gives
  // the content.
  acPaste = shown(QStringLiteral("acPaste"), QStringLiteral("粘贴"),
                  {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
  acPastePlain = shown(QStringLiteral("acPastePlain"), QStringLiteral("粘贴为纯文本"),
                       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)});
  acSelectAll = shown(QStringLiteral("acSelectAll"), QStringLiteral("全选"),
                      {QKeySequence(Qt::CTRL | Qt::Key_A)});
  // The three headings and the paragraph share acHeadingExecute, which sends the sender's data as
  // the value of FormatBlock: acHeading2 sends "h2". Another block command of this kind needs its
  // own data below and a place in the loop of BindEditEvents.
  acHeading1 = shown(QStringLiteral("acHeading1"), QStringLiteral("标题 1"));
  acHeading2 = shown(QStringLiteral("acHeading2"), QStringLiteral("标题 2"));
  acHeading3 = shown(QStringLiteral("acHeading3"), QStringLiteral("标题 3"));
  acParagraph = shown(QStringLiteral("acParagraph"), QStringLiteral("正文"));
  acBulletList = shown(QStringLiteral("acBulletList"), QStringLiteral("项目符号列表"));
  acNumberedList = shown(QStringLiteral("acNumberedList"), QStringLiteral("编号列表"));
  acInsertTable = shown(QStringLiteral("acInsertTable"), QStringLiteral("插入表格…"));
  acInsertRule = shown(QStringLiteral("acInsertRule"), QStringLiteral("插入水平线"));
  acClearFormat = shown(QStringLiteral("acClearFormat"), QStringLiteral("清除格式"));
  // The block each heading command makes.
  acHeading1->setData(QStringLiteral("h1"));
  acHeading2->setData(QStringLiteral("h2"));
  acHeading3->setData(QStringLiteral("h3"));
  acParagraph->setData(QStringLiteral("p"));
}

// The menu is also the key table: EditShortcut searches its actions for a pressed key. An action
// left out of it loses its key in the editing view as well as its entry.
void TfrmPagewell::CreateEditMenu() {
  pmEdit = new QMenu(this);
  pmEdit->setObjectName(QStringLiteral("pmEdit"));
  pmEdit->addActions({acUndo, acRedo});
  pmEdit->addSeparator();
  pmEdit->addActions({acCut, acCopy, acPaste, acPastePlain, acSelectAll});
  pmEdit->addSeparator();
  pmEdit->addActions({acHeading1, acHeading2, acHeading3, acParagraph});
  pmEdit->addSeparator();
  pmEdit->addActions({acBulletList, acNumberedList});
  pmEdit->addSeparator();
  pmEdit->addActions({acInsertTable, acInsertRule});
  pmEdit->addSeparator();
  pmEdit->addAction(acClearFormat);
  // The shortcuts hold while the editing view has the keyboard.
  wb->addActions(pmEdit->actions());
  // Makes the view emit customContextMenuRequested, which wbContextPopup answers with pmEdit, in
  // place of the engine's own menu.
  wb->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TfrmPagewell::CreateToolBar() {
  ToolBar1 = new platform::ToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  // Stays empty until FillFontList runs at start-up.
  cbFName = NewDropDownList(ToolBar1, QStringLiteral("cbFName"), 145);
  cbFSize = NewDropDownList(ToolBar1, QStringLiteral("cbFSize"), 40);
  // These are HTML font sizes, not points. The text is sent as it stands with FontSize and matched
  // as it stands by ShowSelectionState, so size 7, which HTML also has, shows as blank.
  cbFSize->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                     QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")});
  // Index 2 is the entry "3", the normal size of HTML text.
  cbFSize->setCurrentIndex(2);
  ToolButton1 = ToolBar1->AddDivider(QStringLiteral("ToolButton1"), 8);
  ToolButton2 = NewButton(ToolBar1, QStringLiteral("ToolButton2"), acBold);
  ToolButton3 = NewButton(ToolBar1, QStringLiteral("ToolButton3"), acItalic);
  ToolButton4 = NewButton(ToolBar1, QStringLiteral("ToolButton4"), acUnderline);
  // The action gives this button only its picture and hint; the colour popup opens from the
  // mouse-up handler set in BindEvents.
  ToolButton5 = NewButton(ToolBar1, QStringLiteral("ToolButton5"), acFColor);
  ToolButton6 = ToolBar1->AddDivider(QStringLiteral("ToolButton6"), 8);
  ToolButton7 = NewButton(ToolBar1, QStringLiteral("ToolButton7"), acALeft);
  ToolButton8 = NewButton(ToolBar1, QStringLiteral("ToolButton8"), acACentre);
  ToolButton9 = NewButton(ToolBar1, QStringLiteral("ToolButton9"), acARight);
  ToolButton11 = ToolBar1->AddDivider(QStringLiteral("ToolButton11"), 8);
  ToolButton12 = NewButton(ToolBar1, QStringLiteral("ToolButton12"), acLink);
  ToolButton13 = NewButton(ToolBar1, QStringLiteral("ToolButton13"), acImg);
  // The numbers in the names do not give the position: this divider stands after ToolButton13.
  ToolButton10 = ToolBar1->AddDivider(QStringLiteral("ToolButton10"), 8);
  ToolButton14 = NewButton(ToolBar1, QStringLiteral("ToolButton14"), acSave);
}

void TfrmPagewell::CreatePanels() {
  // Created in this order, so pnl00 starts in front.
  pnl01 = NewPanel(this, QStringLiteral("pnl01"));
  pnl02 = NewPanel(this, QStringLiteral("pnl02"));
  pnl00 = NewPanel(this, QStringLiteral("pnl00"));

  // Design-time places; start-up makes each control fill its panel.
  wb = new pagewell::WebBrowser(pnl00);
  wb->setObjectName(QStringLiteral("wb"));
  wb->setGeometry(0, 0, 300, 150);

  // The panel must be the direct parent, as FillPanel lays a control out in its parentWidget; the
  // same holds for both browsers.
  memHTML = new QPlainTextEdit(pnl01);
  memHTML->setObjectName(QStringLiteral("memHTML"));
  memHTML->setGeometry(0, 0, 185, 89);
  // Wrapping is for display only: toPlainText returns no breaks for wrapped lines, so the page
  // loaded from this text gains none.
  memHTML->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memHTML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memHTML->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // The preview gets neither the input filter nor the edit menu; ShowPreview copies the editing
  // view's body into it each time its tab is chosen.
  wb2 = new pagewell::WebBrowser(pnl02);
  wb2->setObjectName(QStringLiteral("wb2"));
  wb2->setGeometry(0, 0, 300, 150);
}

void TfrmPagewell::CreateComponents() {
  pmC = new platform::TColourPopupMenu(this);
  pmC->setObjectName(QStringLiteral("pmC"));

  // An open dialog names the file to write: its folder must exist, the file need not.
  OpenDlg = std::make_unique<platform::FileDialog>(platform::FileDialogKind::Open, this);
  OpenDlg->SetFilter(QStringLiteral("HTML 文件(*.html)|*.html"));
  OpenDlg->SetDefaultExt(QStringLiteral(".html"));
  OpenDlg->SetFolderMustExist(true);
  OpenDlg->SetFileMustExist(false);

  // Opening has its own dialog because here the file must already exist, and because more kinds of
  // file are offered.
  OpenPageDlg = std::make_unique<platform::FileDialog>(platform::FileDialogKind::Open, this);
  OpenPageDlg->SetFilter(
      QStringLiteral("HTML 文件(*.html)|*.html|HTML 文件(*.htm)|*.htm|所有文件(*)|*"));
  OpenPageDlg->SetFolderMustExist(true);
  // This covers only files picked in the dialog. Paths from the command line reach OpenPage
  // without it, so OpenPage must still cope with a file that cannot be read.
  OpenPageDlg->SetFileMustExist(true);
}
