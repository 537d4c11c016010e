// Uniqline's event handlers.
#include "uUniqline.h"

#include <QProgressBar>

#include "Application.h"
#include "Deduplicate.h"
#include "EventBinding.h"
#include "GlyphButton.h"
#include "HashTable.h"
#include "LineFileWriter.h"
#include "LineList.h"
#include "Messages.h"
#include "ProgressRule.h"
#include "ReadOnlyEdit.h"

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
  platform::Bind(btnGo, &QPushButton::clicked, this, &TForm1::btnGoClick);
  platform::Bind(btnSave, &QPushButton::clicked, this, &TForm1::btnSaveClick);
}

void TForm1::FormCreate(QObject*) {
  FHashTable = std::make_unique<THashTableBig>(16);
}

void TForm1::FormDestroy(QObject*) {
  FHashTable.reset();
}

void TForm1::SetBusy(bool Value) {
  btnOpen1->setEnabled(!Value);
  btnGo->setEnabled(!Value);
  btnSave->setEnabled(!Value);
}

void TForm1::btnOpen1Click(QObject*) {
  if (!OpenDialog1.Execute()) return;
  edtFile1->setText(OpenDialog1.FileName());
  FHashTable->Clear();
  ProgressBar->setValue(0);
}

void TForm1::btnGoClick(QObject*) {
  SetBusy(true);
  try {
    FHashTable->Clear();
    const std::string path = platform::ToFilePath(edtFile1->text());
    if (linetools::FileExists(path)) DeduplicateFile(path);
  } catch (...) {
    SetBusy(false);
    DropTable();
    throw;
  }
  SetBusy(false);
  platform::ShowMessage(QStringLiteral("OK"));
}

void TForm1::DropTable() {
  // Freed first: after running out of memory, the new table must not need the old one's room.
  FHashTable.reset();
  FHashTable = std::make_unique<THashTableBig>(16);
}

void TForm1::DeduplicateFile(const std::string& Path) {
  platform::Application& app = platform::Application::Instance();
  // The pauses of a load are milliseconds apart: each serves the events that came meanwhile.
  linetools::LineList lines =
      linetools::LineList::LoadFromFile(Path, [&app] { app.ProcessMessagesNow(); });
  linetools::CheckLineCount(lines.Count(), Path);
  ProgressBar->setValue(0);
  linetools::ProgressRule progress(lines.Count());
  linetools::DeduplicateLines(lines, *FHashTable, [&](std::size_t index, std::size_t) {
    app.ProcessMessages();
    const int percent = progress.PercentAt(index);
    if (percent != ProgressBar->value()) ProgressBar->setValue(percent);
  });
}

void TForm1::btnSaveClick(QObject*) {
  if (!SaveDlg.Execute()) return;
  const std::string path = platform::ToFilePath(SaveDlg.FileName());
  if (linetools::FileExists(path) && !platform::ConfirmOverwrite(this)) return;
  linetools::SaveKeys(*FHashTable, path);
  platform::ShowMessage(QStringLiteral("OK!"));
}
