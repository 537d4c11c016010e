// Pagewell's event handlers: start-up when the window is first shown, the switch between the
// three views, the formatting commands, saving, and the question before unsaved work is lost.
// Opening is in uPagewellOpen.cpp, the context menu's commands in uPagewellEditing.cpp.
#include "editor/uPagewell.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/BrowserError.h"
#include "editor/Charset.h"
#include "editor/DocumentWait.h"
#include "editor/MemoryStream.h"
#include "editor/PageServer.h"
#include "editor/ReplacingFileStream.h"
#include "editor/WebBrowser.h"
#include "platform/Application.h"
#include "platform/ColourPopupMenu.h"
#include "platform/EventBinding.h"
#include "platform/FileDialog.h"
#include "platform/Messages.h"
#include "platform/MouseUpEvent.h"
#include "platform/TabSet.h"
#include "platform/UserPrompts.h"

namespace {

// Neither the documented refresh levels nor REFRESH_COMPLETELY (3): a plain reload.
constexpr int kRefreshLevel = 7;
// The source view's stream starts as a block of this many zero bytes and grows past it.
constexpr qsizetype kSourceBlockSize = 65536;

// Makes the control follow its panel from now on.
void FillPanel(QWidget* control) {
  QWidget* panel = control->parentWidget();
  if (panel->layout()) return;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(control);
}

// The memo shows every line break, whether CR LF, a lone CR or a lone LF, as one break.
QString WithLineBreaks(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

TfrmPagewell::TfrmPagewell(const QString& APageCharset) : FPageCharset(APageCharset) {
  CreateControls();
  BindEvents();
}

TfrmPagewell::~TfrmPagewell() {
  acUninitExecute(this);
}

void TfrmPagewell::BindEvents() {
  platform::Bind(acInit, &QAction::triggered, this, &TfrmPagewell::acInitExecute);
  platform::Bind(acUninit, &QAction::triggered, this, &TfrmPagewell::acUninitExecute);
  BindEditEvents();
  TabSet1->SetOnChange([this](QObject* Sender, int NewTab, bool& AllowChange) {
    TabSet1Change(Sender, NewTab, AllowChange);
  });
  platform::Bind(acBold, &QAction::triggered, this, &TfrmPagewell::acBoldExecute);
  platform::Bind(acItalic, &QAction::triggered, this, &TfrmPagewell::acItalicExecute);
  platform::Bind(acUnderline, &QAction::triggered, this, &TfrmPagewell::acUnderlineExecute);
  platform::Bind(acFName, &QAction::triggered, this, &TfrmPagewell::acFNameExecute);
  platform::Bind(acFSize, &QAction::triggered, this, &TfrmPagewell::acFSizeExecute);
  platform::Bind(acFColor, &QAction::triggered, this, &TfrmPagewell::acFColorExecute);
  platform::Bind(acALeft, &QAction::triggered, this, &TfrmPagewell::acALeftExecute);
  platform::Bind(acACentre, &QAction::triggered, this, &TfrmPagewell::acACentreExecute);
  platform::Bind(acARight, &QAction::triggered, this, &TfrmPagewell::acARightExecute);
  platform::Bind(acLink, &QAction::triggered, this, &TfrmPagewell::acLinkExecute);
  platform::Bind(acImg, &QAction::triggered, this, &TfrmPagewell::acImgExecute);
  platform::Bind(acSave, &QAction::triggered, this, &TfrmPagewell::acSaveExecute);
  // Only a choice by the user: the program's own selection at start-up sends nothing.
  platform::Bind(cbFName, &QComboBox::activated, this, &TfrmPagewell::acFNameExecute);
  platform::Bind(cbFSize, &QComboBox::activated, this, &TfrmPagewell::acFSizeExecute);
  platform::SetOnMouseUp(ToolButton5, [this](QObject* Sender, Qt::MouseButton Button,
                                             Qt::KeyboardModifiers Shift, const QPoint& Point) {
    ToolButton5MouseUp(Sender, Button, Shift, Point);
  });
  pmC->SetOnSelectColour([this](QObject* Sender) { pmCSelectColour(Sender); });
}

void TfrmPagewell::showEvent(QShowEvent* event) {
  platform::Form::showEvent(event);
  // Restoring a minimised window shows it again from the window system; only the program's
  // own first showing starts the editor.
  if (event->spontaneous() || FShown) return;
  FShown = true;
  platform::Application::Instance().HandleEvent([this] { acInitExecute(this); });
}

void TfrmPagewell::acInitExecute(QObject*) {
  bool allowChange = true;
  TabSet1Change(nullptr, 0, allowChange);

  // The editor's own blank page, not the engine's, which may not show local pictures.
  wb->Navigate(pagewell::BlankPageUrl().toString());
  wb2->Navigate(pagewell::BlankPageUrl().toString());
  pagewell::DocumentWait(*wb);
  wb->Document().SetDesignMode(QStringLiteral("on"));
  pagewell::DocumentWait(*wb);
  try {
    wb->Document().SetCharset(FPageCharset);
    wb->Refresh2(kRefreshLevel);
  } catch (const std::exception&) {
    // Without the character set the page stays as it loaded; start-up goes on without a word.
  }
  pagewell::DocumentWait(*wb);

  FillFontList();

  FillPanel(memHTML);
  FillPanel(wb);
  FillPanel(wb2);
  if (!FStartPage.isEmpty()) OpenPage(FStartPage);
}

// Every family the system reports, as a page names it: without the foundry that tells apart
// families of the same name ("Nimbus Sans [urw]"), so each such name once. Sorted as a sorted
// list box sorts, with "Ms Serif" selected in any case when there is one. Selecting here sends
// no font command.
void TfrmPagewell::FillFontList() {
  static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
  QStringList faces;
  for (QString family : QFontDatabase::families()) faces << family.remove(foundry);
  faces.removeDuplicates();
  std::stable_sort(faces.begin(), faces.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  cbFName->addItems(faces);
  cbFName->setCurrentIndex(cbFName->findText(QStringLiteral("Ms Serif"), Qt::MatchFixedString));
}

void TfrmPagewell::acUninitExecute(QObject*) {
  // Nothing to free: the window owns its controls, and closing has asked about the page.
}

void TfrmPagewell::TabSet1Change(QObject*, int NewTab, bool&) {
  if (NewTab != 1) ApplySourceEdits();
  if (NewTab == 1) ShowSource();
  if (NewTab == 2) ShowPreview();
  if (auto* panel = findChild<QWidget*>(QStringLiteral("pnl0%1").arg(NewTab))) panel->raise();
}

void TfrmPagewell::ShowSource() {
  pagewell::DocumentWait(*wb);
  wb->Document().SetCharset(FPageCharset);
  pagewell::DocumentWait(*wb);
  pagewell::PersistStreamInit persist = wb->Document().PersistStream();
  pagewell::MemoryStream stream(kSourceBlockSize);
  persist.Save(stream, false);
  // The bytes are in the page character set, not the system's; shown undecoded they would be
  // unreadable.
  memHTML->setPlainText(
      WithLineBreaks(pagewell::DecodeCharset(stream.TextUpToZero(), FPageCharset)));
  memHTML->document()->setModified(false);
}

// Text typed into the source view replaces the page when the user leaves the view or saves;
// losing it silently would lose the user's work.
void TfrmPagewell::ApplySourceEdits() {
  if (!memHTML->document()->isModified()) return;
  LoadIntoEditor(memHTML->toPlainText(), FPagePath);
  memHTML->document()->setModified(false);
  FPageReplaced = true;
}

void TfrmPagewell::LoadIntoEditor(const QString& html, const QString& path) {
  wb->LoadHtml(html, path);
  pagewell::DocumentWait(*wb);
}

void TfrmPagewell::ShowPreview() {
  const QString body = wb->Document().Body().InnerHTML();
  // Relative pictures and links of the body resolve where they do in the editing view; the base
  // comes first, as a picture is fetched when it arrives.
  const QString base = wb->Document().BaseURI();
  pagewell::HtmlDocument preview = wb2->Document();
  preview.SetBaseURI(base);
  preview.SetLargePageView(body.size() > pagewell::LargePage);
  preview.Body().SetInnerHTML(body);
}

void TfrmPagewell::ExecCommand(const QString& command, bool showUI, const QVariant& value) {
  wb->Document().ExecCommand(command, showUI, value);
  ScheduleToolbarState();
}

void TfrmPagewell::acBoldExecute(QObject*) {
  ExecCommand(QStringLiteral("Bold"), false, 1);
}

void TfrmPagewell::acItalicExecute(QObject*) {
  ExecCommand(QStringLiteral("Italic"), false, 1);
}

void TfrmPagewell::acUnderlineExecute(QObject*) {
  ExecCommand(QStringLiteral("Underline"), false, 1);
}

void TfrmPagewell::acFNameExecute(QObject*) {
  ExecCommand(QStringLiteral("FontName"), false, cbFName->currentText());
}

void TfrmPagewell::acFSizeExecute(QObject*) {
  ExecCommand(QStringLiteral("FontSize"), false, cbFSize->currentText());
}

void TfrmPagewell::acFColorExecute(QObject*) {
  // The colour button opens its popup on mouse-up; its action does nothing.
}

void TfrmPagewell::acALeftExecute(QObject*) {
  ExecCommand(QStringLiteral("JustifyLeft"), false, 0);
}

void TfrmPagewell::acACentreExecute(QObject*) {
  ExecCommand(QStringLiteral("JustifyCenter"), false, 0);
}

void TfrmPagewell::acARightExecute(QObject*) {
  ExecCommand(QStringLiteral("JustifyRight"), false, 0);
}

void TfrmPagewell::acLinkExecute(QObject*) {
  ExecCommand(QStringLiteral("CreateLink"), true, QString());
}

void TfrmPagewell::acImgExecute(QObject*) {
  ExecCommand(QStringLiteral("InsertImage"), true, QString());
}

void TfrmPagewell::ToolButton5MouseUp(QObject* Sender, Qt::MouseButton, Qt::KeyboardModifiers,
                                      const QPoint&) {
  // The button's bottom-left corner, wherever a wrapping toolbar has put it.
  const auto* button = static_cast<QWidget*>(Sender);
  pmC->Popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TfrmPagewell::pmCSelectColour(QObject*) {
  ExecCommand(QStringLiteral("ForeColor"), false, pmC->SelectedColour());
}

void TfrmPagewell::acSaveExecute(QObject*) {
  if (!OpenDlg->Execute()) return;
  ApplySourceEdits();
  try {
    wb->Document().SetCharset(FPageCharset);
  } catch (const std::exception&) {
    // The page is then written in the character set it has.
  }
  pagewell::DocumentWait(*wb);
  pagewell::PersistStreamInit persist = wb->Document().PersistStream();
  pagewell::ReplacingFileStream file(platform::ToFilePath(OpenDlg->FileName()));
  try {
    // Unchanged only once the file is in place.
    persist.Save(file, false, QFileInfo(OpenDlg->FileName()).absolutePath());
    file.Commit();
  } catch (const pagewell::BrowserError&) {
    platform::ShowMessage(QStringLiteral("保存失败!"));
    return;
  }
  persist.ClearDirty();
  FPageReplaced = false;
}

// Any command, typing or pasting changes the document; a page replaced from the source view is a
// new document that has not been saved either.
bool TfrmPagewell::PageChangedSinceSaved() {
  if (memHTML->document()->isModified() || FPageReplaced) return true;
  try {
    return wb->Document().PersistStream().IsDirty();
  } catch (const std::exception&) {
    // A page that cannot be serialised cannot be saved either; asking would only keep the
    // window open for nothing.
    return false;
  }
}

bool TfrmPagewell::MayDiscardChanges() {
  platform::Application& application = platform::Application::Instance();
  if (!PageChangedSinceSaved()) return true;
  platform::MessageBoxRequest box;
  box.owner = this;
  box.text = QStringLiteral("网页内容已修改但尚未保存,确定不保存就关闭吗? ");
  box.title = application.Title();
  box.buttons = {platform::MessageButton::Ok, platform::MessageButton::Cancel};
  box.icon = platform::MessageIcon::None;
  box.defaultButton = platform::MessageButton::Cancel;
  return application.Prompts().ShowMessageBox(box) == platform::MessageButton::Ok;
}

void TfrmPagewell::closeEvent(QCloseEvent* event) {
  if (!platform::Application::Instance().Terminated() && !MayDiscardChanges()) {
    event->ignore();
    return;
  }
  platform::Form::closeEvent(event);
}
