// Uniqline's window: the user picks a text file, the run puts its distinct non-empty lines into the
// table, and the save writes them to a file in the table's key order.
#pragma once

#include <memory>
#include <string>

#include "platform/FileDialog.h"
#include "platform/Form.h"

class QLabel;
class QProgressBar;
class THashTableBig;

namespace platform {
class GlyphButton;
class Panel;
class ReadOnlyEdit;
}  // namespace platform

class TForm1 : public platform::Form {
 public:
  TForm1();
  ~TForm1() override;

  platform::Panel* Panel1 = nullptr;
  platform::GlyphButton* btnOpen1 = nullptr;
  platform::GlyphButton* btnGo = nullptr;
  platform::GlyphButton* btnSave = nullptr;
  platform::ReadOnlyEdit* edtFile1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Label1 = nullptr;
  platform::FileDialog OpenDialog1;
  platform::FileDialog SaveDlg;

  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void btnOpen1Click(QObject* Sender);
  void btnGoClick(QObject* Sender);
  void btnSaveClick(QObject* Sender);

  // Files named on the command line: the first goes into the path box as if chosen in the dialog.
  void OpenFromCommandLine(const QStringList& Files);

 private:
  // The window's stored layout: controls, positions, captions, dialogs (uUniqlineLayout.cpp).
  void CreateControls();
  void BindEvents();
  void SetBusy(bool Value);
  // What choosing a file does, whether in the dialog, by a drop or on the command line.
  void OpenFile1(const QString& Path);
  void DeduplicateFile(const std::string& Path);

  std::unique_ptr<THashTableBig> FHashTable;
  // A run has filled the table since the file was chosen: only then is there anything to save.
  bool FHasResult = false;
};

extern TForm1* Form1;
