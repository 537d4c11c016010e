// Uniqline's event handlers.
#include "linetools/uniqline/uUniqline.h"

#include <QProgressBar>

#include "hashtable/HashTable.h"
#include "linetools/core/Deduplicate.h"
#include "linetools/core/LineFileWriter.h"
#include "linetools/core/LineList.h"
#include "linetools/windows/ProgressObserver.h"
#include "linetools/windows/RunChecks.h"
#include "linetools/windows/WindowTable.h"
#include "platform/EventBinding.h"
#include "platform/GlyphButton.h"
#include "platform/Messages.h"
#include "platform/ReadOnlyEdit.h"

// The window's hash table is both the working store of a run and the result that is saved.
// Choosing a file empties it, btnGoClick fills it through DeduplicateFile, and btnSaveClick writes
// its keys. FHasResult is true only between a finished run and the next run or choice of a file,
// which keeps a partial table from being saved. Loading a file serves events, so the buttons are
// disabled for the length of a run.
TForm1* Form1 = nullptr;

TForm1::TForm1()
    : OpenDialog1(platform::FileDialogKind::Open, this),
      SaveDlg(platform::FileDialogKind::Save, this) {
  // The order matters: the button pointers are null until CreateControls has run, and BindEvents
  // uses them. FormCreate adds the table, which OpenFile1 needs.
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
  AcceptFileDrops([this](const QStringList& Files, QPoint) {
    // Not while a run is going: it reads the table the open empties.
    if (btnOpen1->isEnabled()) OpenFile1(Files.front());
  });
}

void TForm1::OpenFromCommandLine(const QStringList& Files) {
  if (!Files.isEmpty()) OpenFile1(Files.front());
}

void TForm1::FormCreate(QObject*) {
  FHashTable = linewindows::NewTable();
}

void TForm1::FormDestroy(QObject*) {
  FHashTable.reset();
}

// The state of btnOpen1 also serves as the busy flag for dropped files, so it must change together
// with the others.
void TForm1::SetBusy(bool Value) {
  btnOpen1->setEnabled(!Value);
  btnGo->setEnabled(!Value);
  btnSave->setEnabled(!Value);
}

void TForm1::btnOpen1Click(QObject*) {
  if (OpenDialog1.Execute()) OpenFile1(OpenDialog1.FileName());
}

void TForm1::OpenFile1(const QString& Path) {
  OpenDialog1.SetFileName(Path);
  edtFile1->setText(Path);
  // The old result belongs to the previous file. It goes even when the same path is chosen again,
  // and the new file is not read until the run.
  FHashTable->Clear();
  FHasResult = false;
  ProgressBar->setValue(0);
}

void TForm1::btnGoClick(QObject*) {
  // A path that names no file leaves the last result where it is.
  const std::string path = linewindows::ChosenFile(edtFile1->text());
  SetBusy(true);
  try {
    // Without this, a second run would add its lines to those of the first.
    FHashTable->Clear();
    FHasResult = false;
    DeduplicateFile(path);
  } catch (...) {
    // The buttons come back first, so the window stays usable even if renewing the table throws.
    // FHasResult is already false, and the failure goes on to the caller.
    SetBusy(false);
    linewindows::RenewTable(FHashTable);
    throw;
  }
  SetBusy(false);
  FHasResult = true;
  platform::ShowMessage(QStringLiteral("OK"));
}

void TForm1::DeduplicateFile(const std::string& Path) {
  linecore::LineList lines = linecore::LineList::LoadFromFile(Path, linewindows::ServeEvents());
  // Checked before the first line goes into the table, so a file with too many lines fails early.
  linecore::CheckLineCount(lines.Count(), Path);
  ProgressBar->setValue(0);
  linecore::DeduplicateLines(lines, *FHashTable,
                             linewindows::ProgressOver(*ProgressBar, lines.Count()));
}

void TForm1::btnSaveClick(QObject*) {
  if (!FHasResult) {
    linewindows::WarnNothingToSave();
    return;
  }
  // Cancelling here or declining the overwrite leaves table and flag as they are, so the same
  // result can be saved later, or more than once.
  if (!SaveDlg.Execute()) return;
  const std::string path = platform::ToFilePath(SaveDlg.FileName());
  if (linecore::FileExists(path) && !platform::ConfirmOverwrite(this)) return;
  linecore::SaveKeys(*FHashTable, path);
  platform::ShowMessage(QStringLiteral("OK!"));
}
