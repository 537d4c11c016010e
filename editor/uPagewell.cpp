// Pagewell's event handlers: start-up when the window is first shown, and the switch between
// the three views.
#include "uPagewell.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "Application.h"
#include "Charset.h"
#include "DocumentWait.h"
#include "EventBinding.h"
#include "MemoryStream.h"
#include "TabSet.h"
#include "WebBrowser.h"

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
  TabSet1->SetOnChange([this](QObject* Sender, int NewTab, bool& AllowChange) {
    TabSet1Change(Sender, NewTab, AllowChange);
  });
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

  wb->Navigate(QStringLiteral("about:blank"));
  wb2->Navigate(QStringLiteral("about:blank"));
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
}

// Every face the system reports, duplicates included, sorted as a sorted list box sorts, with
// "Ms Serif" selected in any case when there is one. Selecting here sends no font command.
void TfrmPagewell::FillFontList() {
  QStringList faces = QFontDatabase::families();
  std::stable_sort(faces.begin(), faces.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  cbFName->addItems(faces);
  cbFName->setCurrentIndex(cbFName->findText(QStringLiteral("Ms Serif"), Qt::MatchFixedString));
}

void TfrmPagewell::acUninitExecute(QObject*) {
  // Nothing is saved and nothing is asked: closing the window loses the page.
}

void TfrmPagewell::TabSet1Change(QObject*, int NewTab, bool&) {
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
}

void TfrmPagewell::ShowPreview() {
  const QString body = wb->Document().Body().InnerHTML();
  wb2->Document().Body().SetInnerHTML(body);
}
