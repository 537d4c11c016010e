// Linesift's window: the lines of file 1 filtered against the lines of file 2 or against the
// memo's keywords into a result the window holds, the result de-duplicated, and the result saved.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/Form.h"

class QLabel;
class QProgressBar;
class QPushButton;
class THashTableBig;

namespace linecore {
class ResultList;
}

namespace platform {
class GlyphButton;
class Memo;
class Panel;
class ReadOnlyEdit;
}  // namespace platform

class TForm1 : public platform::Form {
 public:
  TForm1();
  ~TForm1() override;

  platform::Panel* Panel1 = nullptr;
  platform::GlyphButton* btnOpen1 = nullptr;
  platform::GlyphButton* btnGo1 = nullptr;
  platform::GlyphButton* btnSave = nullptr;
  platform::ReadOnlyEdit* edtFile1 = nullptr;
  platform::ReadOnlyEdit* edtFile2 = nullptr;
  platform::GlyphButton* btnOpen2 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  platform::Memo* mem1 = nullptr;
  platform::GlyphButton* btnGo2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QLabel* Label1 = nullptr;
  platform::FileDialog OpenDialog1;
  platform::FileDialog SaveDlg;

  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void btnOpen1Click(QObject* Sender);
  void btnOpen2Click(QObject* Sender);
  void btnGo1Click(QObject* Sender);
  void btnGo2Click(QObject* Sender);
  void BitBtn1Click(QObject* Sender);
  void btnSaveClick(QObject* Sender);

  // Files named on the command line: the first into file 1's path box, the second into file 2's,
  // as if chosen in the dialog.
  void OpenFromCommandLine(const QStringList& Files);

 private:
  // The window's stored layout: controls, positions, captions, dialogs (uMailLayout.cpp).
  void CreateControls();
  void BindEvents();
  void SetBusy(bool Value);
  // What choosing a file does, whether in the dialog, by a drop or on the command line.
  void OpenFile1(const QString& Path);
  void OpenFile2(const QString& Path);
  void FilesDropped(const QStringList& Files, QPoint At);
  // The memo's keywords are the user's list: kept in the per-user settings between runs of the
  // program; the first run shows the two of the layout.
  void RestoreKeywords();
  void StoreKeywords();
  // Runs a filter or the de-duplication in the busy state, left also when the run fails.
  // A failed run leaves neither a partial table nor a partial result that a save would take for
  // a whole one: both are dropped, and their memory goes back.
  void RunWhileBusy(const std::function<void()>& Run);
  void DropPartialResults();
  void AddFile2ToTable(const std::string& Path);
  void KeepFile1LinesNotInTable(const std::string& Path);
  void KeepFile1LinesWithoutKeywords(const std::string& Path);
  std::vector<std::string> KeywordsAsDisplayed() const;

  std::unique_ptr<linecore::ResultList> FResults;
  std::unique_ptr<THashTableBig> FHashTable;
  // A filter has run since the window opened: only then is there a result to save.
  bool FHasResult = false;
};

extern TForm1* Form1;
