// Linesift's event handlers.
#include "linetools/linesift/uMail.h"

#include <QProgressBar>
#include <QSettings>

#include "hashtable/HashTable.h"
#include "linetools/core/Filter.h"
#include "linetools/core/KeywordEncodings.h"
#include "linetools/core/KeywordSet.h"
#include "linetools/core/LineFileWriter.h"
#include "linetools/core/LineList.h"
#include "linetools/core/ResultList.h"
#include "linetools/linesift/LinesiftVersion.h"
#include "linetools/windows/ProgressObserver.h"
#include "linetools/windows/RunChecks.h"
#include "linetools/windows/WindowTable.h"
#include "platform/EventBinding.h"
#include "platform/GlyphButton.h"
#include "platform/Memo.h"
#include "platform/Messages.h"
#include "platform/ReadOnlyEdit.h"

TForm1* Form1 = nullptr;

namespace {

// In the program's per-user settings (on Linux ~/.config/Corvane/Linesift.conf).
constexpr char kSettingsName[] = "Linesift";
constexpr char kKeywordsKey[] = "Keywords";

}  // namespace

TForm1::TForm1()
    : OpenDialog1(platform::FileDialogKind::Open, this),
      SaveDlg(platform::FileDialogKind::Save, this) {
  CreateControls();
  BindEvents();
  FormCreate(this);
}

TForm1::~TForm1() {
  FormDestroy(this);
}

void TForm1::BindEvents() {
  platform::Bind(btnOpen1, &QPushButton::clicked, this, &TForm1::btnOpen1Click);
  platform::Bind(btnOpen2, &QPushButton::clicked, this, &TForm1::btnOpen2Click);
  platform::Bind(btnGo1, &QPushButton::clicked, this, &TForm1::btnGo1Click);
  platform::Bind(btnGo2, &QPushButton::clicked, this, &TForm1::btnGo2Click);
  platform::Bind(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  platform::Bind(btnSave, &QPushButton::clicked, this, &TForm1::btnSaveClick);
  AcceptFileDrops([this](const QStringList& Files, QPoint At) { FilesDropped(Files, At); });
}

void TForm1::OpenFromCommandLine(const QStringList& Files) {
  if (Files.size() > 0) OpenFile1(Files[0]);
  if (Files.size() > 1) OpenFile2(Files[1]);
}

void TForm1::FilesDropped(const QStringList& Files, QPoint At) {
  // Not while a run is going, as the open buttons are not.
  if (!btnOpen1->isEnabled()) return;
  if (Files.size() > 1) return OpenFromCommandLine(Files);
  // The box the file was dropped on, else the half of the window: file 1 above, file 2 below.
  const QWidget* target = childAt(At);
  if (target == edtFile2 || (target != edtFile1 && At.y() >= height() / 2))
    OpenFile2(Files.front());
  else
    OpenFile1(Files.front());
}

void TForm1::FormCreate(QObject*) {
  FResults = std::make_unique<linecore::ResultList>();
  FHashTable = linewindows::NewTable();
  RestoreKeywords();
}

void TForm1::FormDestroy(QObject*) {
  StoreKeywords();
  FResults.reset();
  FHashTable.reset();
}

void TForm1::SetBusy(bool Value) {
  btnOpen1->setEnabled(!Value);
  btnOpen2->setEnabled(!Value);
  btnGo1->setEnabled(!Value);
  btnGo2->setEnabled(!Value);
  btnSave->setEnabled(!Value);
  // The runs share the table and the result, and each serves the event loop once per line: the
  // de-duplication's button is disabled too, so that no run starts inside another.
  BitBtn1->setEnabled(!Value);
}

void TForm1::RunWhileBusy(const std::function<void()>& Run) {
  SetBusy(true);
  try {
    Run();
  } catch (...) {
    SetBusy(false);
    DropPartialResults();
    throw;
  }
  SetBusy(false);
}

void TForm1::DropPartialResults() {
  FResults->Clear();
  FHasResult = false;
  linewindows::RenewTable(FHashTable);
}

void TForm1::RestoreKeywords() {
  const QSettings settings(kLinesiftCompany, kSettingsName);
  const QVariant stored = settings.value(kKeywordsKey);
  if (stored.isValid()) mem1->setPlainText(stored.toString());
}

void TForm1::StoreKeywords() {
  QSettings settings(kLinesiftCompany, kSettingsName);
  settings.setValue(kKeywordsKey, mem1->toPlainText());
}

void TForm1::btnOpen1Click(QObject*) {
  if (OpenDialog1.Execute()) OpenFile1(OpenDialog1.FileName());
}

void TForm1::btnOpen2Click(QObject*) {
  if (OpenDialog1.Execute()) OpenFile2(OpenDialog1.FileName());
}

void TForm1::OpenFile1(const QString& Path) {
  OpenDialog1.SetFileName(Path);
  edtFile1->setText(Path);
  ProgressBar->setValue(0);
}

void TForm1::OpenFile2(const QString& Path) {
  OpenDialog1.SetFileName(Path);
  edtFile2->setText(Path);
  ProgressBar->setValue(0);
}

void TForm1::btnGo1Click(QObject*) {
  // Paths that name no file leave the last result where it is.
  const std::string path1 = linewindows::ChosenFile(edtFile1->text());
  const std::string path2 = linewindows::ChosenFile(edtFile2->text());
  RunWhileBusy([&] {
    FHashTable->Clear();
    FResults->Clear();
    AddFile2ToTable(path2);
    KeepFile1LinesNotInTable(path1);
  });
  FHasResult = true;
  platform::ShowMessage(QStringLiteral("OK!"));
}

// Each phase holds its file only while it runs, so the filter never has both in memory.
void TForm1::AddFile2ToTable(const std::string& Path) {
  ProgressBar->setValue(0);
  linecore::LineList lines = linecore::LineList::LoadFromFile(Path, linewindows::ServeEvents());
  linecore::CheckLineCount(lines.Count(), Path);
  linecore::AddTrimmedLines(lines, *FHashTable,
                            linewindows::ProgressOver(*ProgressBar, lines.Count()));
}

void TForm1::KeepFile1LinesNotInTable(const std::string& Path) {
  ProgressBar->setValue(0);
  linecore::LineList lines = linecore::LineList::LoadFromFile(Path, linewindows::ServeEvents());
  linecore::KeepLinesNotInTable(lines, *FHashTable, *FResults,
                                linewindows::ProgressOver(*ProgressBar, lines.Count()),
                                linewindows::ServeEvents());
}

void TForm1::btnGo2Click(QObject*) {
  const std::string path1 = linewindows::ChosenFile(edtFile1->text());
  RunWhileBusy([&] {
    FResults->Clear();
    KeepFile1LinesWithoutKeywords(path1);
  });
  FHasResult = true;
  platform::ShowMessage(QStringLiteral("OK!"));
}

void TForm1::KeepFile1LinesWithoutKeywords(const std::string& Path) {
  // Taken before the file is read: editing the memo during the run does not change it.
  std::vector<std::string> keywords = KeywordsAsDisplayed();
  linecore::DropBlankKeywords(keywords);
  ProgressBar->setValue(0);
  linecore::LineList lines = linecore::LineList::LoadFromFile(Path, linewindows::ServeEvents());
  const linecore::KeywordSet keywordSet = linecore::KeywordSetFor(
      linecore::KeywordSearchForms(keywords, linecore::KeywordEncoding::Both), lines);
  linecore::KeepLinesWithoutKeywords(lines, keywordSet, *FResults,
                                     linewindows::ProgressOver(*ProgressBar, lines.Count()));
}

std::vector<std::string> TForm1::KeywordsAsDisplayed() const {
  std::vector<std::string> keywords;
  for (const QString& line : mem1->LinesAsDisplayed())
    keywords.push_back(line.toUtf8().toStdString());
  return keywords;
}

void TForm1::BitBtn1Click(QObject*) {
  // The result holds at most the lines of file 1, which the table must be able to count. Checked
  // before the run, so that a result too large for it stays there to be saved as it is.
  linecore::CheckLineCount(FResults->Count(), platform::ToFilePath(edtFile1->text()));
  RunWhileBusy([this] {
    ProgressBar->setValue(0);
    linecore::DeduplicateResults(*FResults, *FHashTable,
                                 linewindows::ProgressOver(*ProgressBar, FResults->Count()),
                                 linewindows::ServeEvents());
  });
  platform::ShowMessage(QStringLiteral("OK!"));
}

void TForm1::btnSaveClick(QObject*) {
  if (!FHasResult) {
    linewindows::WarnNothingToSave();
    return;
  }
  if (!SaveDlg.Execute()) return;
  const std::string path = platform::ToFilePath(SaveDlg.FileName());
  if (linecore::FileExists(path) && !platform::ConfirmOverwrite(this)) return;
  FResults->Save(path);
  platform::ShowMessage(QStringLiteral("OK!"));
}
