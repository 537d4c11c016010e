// Uniqline's event handlers.
#include "linetools/uniqline/uUniqline.h"

#include <QProgressBar>

#include "hashtable/HashTable.h"
#include "linetools/core/Deduplicate.h"
#include "linetools/core/LineFileWriter.h"
#include "linetools/core/LineList.h"
#include "linetools/windows/ProgressObserver.h"
#include "linetools/windows/WindowTable.h"
#include "platform/EventBinding.h"
#include "platform/GlyphButton.h"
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
  platform::Bind(btnGo, &QPushButton::clicked, this, &TForm1::btnGoClick);
  platform::Bind(btnSave, &QPushButton::clicked, this, &TForm1::btnSaveClick);
}

void TForm1::FormCreate(QObject*) {
  FHashTable = linewindows::NewTable();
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
    if (linecore::FileExists(path)) DeduplicateFile(path);
  } catch (...) {
    SetBusy(false);
    linewindows::RenewTable(FHashTable);
    throw;
  }
  SetBusy(false);
  platform::ShowMessage(QStringLiteral("OK"));
}

void TForm1::DeduplicateFile(const std::string& Path) {
  linecore::LineList lines = linecore::LineList::LoadFromFile(Path, linewindows::ServeEvents());
  linecore::CheckLineCount(lines.Count(), Path);
  ProgressBar->setValue(0);
  linecore::DeduplicateLines(lines, *FHashTable,
                             linewindows::ProgressOver(*ProgressBar, lines.Count()));
}

void TForm1::btnSaveClick(QObject*) {
  if (!SaveDlg.Execute()) return;
  const std::string path = platform::ToFilePath(SaveDlg.FileName());
  if (linecore::FileExists(path) && !platform::ConfirmOverwrite(this)) return;
  linecore::SaveKeys(*FHashTable, path);
  platform::ShowMessage(QStringLiteral("OK!"));
}
