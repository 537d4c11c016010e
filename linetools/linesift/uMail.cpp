// Linesift's event handlers.
#include "linetools/linesift/uMail.h"

#include <QProgressBar>

#include "hashtable/HashTable.h"
#include "linetools/core/Filter.h"
#include "linetools/core/KeywordSet.h"
#include "linetools/core/LineFileWriter.h"
#include "linetools/core/LineList.h"
#include "linetools/core/ResultList.h"
#include "linetools/windows/ProgressObserver.h"
#include "linetools/windows/WindowTable.h"
#include "platform/EventBinding.h"
#include "platform/GlyphButton.h"
#include "platform/Memo.h"
#include "platform/Messages.h"
#include "platform/ReadOnlyEdit.h"

TForm1* Form1 = nullptr;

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
}

void TForm1::FormCreate(QObject*) {
  FResults = std::make_unique<linecore::ResultList>();
  FHashTable = linewindows::NewTable();
}

void TForm1::FormDestroy(QObject*) {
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
  linewindows::RenewTable(FHashTable);
}

void TForm1::btnOpen1Click(QObject*) {
  if (!OpenDialog1.Execute()) return;
  edtFile1->setText(OpenDialog1.FileName());
  ProgressBar->setValue(0);
}

void TForm1::btnOpen2Click(QObject*) {
  if (!OpenDialog1.Execute()) return;
  edtFile2->setText(OpenDialog1.FileName());
  ProgressBar->setValue(0);
}

void TForm1::btnGo1Click(QObject*) {
  RunWhileBusy([this] {
    FHashTable->Clear();
    FResults->Clear();
    const std::string path1 = platform::ToFilePath(edtFile1->text());
    const std::string path2 = platform::ToFilePath(edtFile2->text());
    if (!linecore::FileExists(path1) || !linecore::FileExists(path2)) return;
    AddFile2ToTable(path2);
    KeepFile1LinesNotInTable(path1);
  });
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
  RunWhileBusy([this] {
    FResults->Clear();
    const std::string path1 = platform::ToFilePath(edtFile1->text());
    if (linecore::FileExists(path1)) KeepFile1LinesWithoutKeywords(path1);
  });
  platform::ShowMessage(QStringLiteral("OK!"));
}

void TForm1::KeepFile1LinesWithoutKeywords(const std::string& Path) {
  // Taken before the file is read: editing the memo during the run does not change it.
  std::vector<std::string> keywords = KeywordsAsDisplayed();
  linecore::DropBlankKeywords(keywords);
  const linecore::KeywordSet keywordSet(keywords);
  ProgressBar->setValue(0);
  linecore::LineList lines = linecore::LineList::LoadFromFile(Path, linewindows::ServeEvents());
  linecore::KeepLinesWithoutKeywords(lines, keywordSet, *FResults,
                                     linewindows::ProgressOver(*ProgressBar, lines.Count()));
}

std::vector<std::string> TForm1::KeywordsAsDisplayed() const {
  std::vector<std::string> keywords;
  for (const QString& line : mem1->LinesAsDisplayed())
    keywords.push_back(line.toLocal8Bit().toStdString());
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
  if (!SaveDlg.Execute()) return;
  const std::string path = platform::ToFilePath(SaveDlg.FileName());
  if (linecore::FileExists(path) && !platform::ConfirmOverwrite(this)) return;
  FResults->Save(path);
  platform::ShowMessage(QStringLiteral("OK!"));
}
