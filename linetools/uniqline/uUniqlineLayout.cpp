// Uniqline's window layout: controls, positions, captions, colours, tab order and dialogs.
#include <QLabel>
#include <QProgressBar>

#include "linetools/uniqline/UniqlineGlyphs.h"
#include "linetools/uniqline/uUniqline.h"
#include "platform/Colours.h"
#include "platform/Fonts.h"
#include "platform/GlyphButton.h"
#include "platform/Panel.h"
#include "platform/ReadOnlyEdit.h"

// Builds the fixed-size window in one pass: a panel over the whole client area, the controls as
// its children, then the tab order and the settings of the two file dialogs. The panel comes first
// because the controls take it as their parent, and the tab order waits until the widgets it links
// exist.
void TForm1::CreateControls() {
  setWindowTitle(QStringLiteral("Uniqline"));
  SetFixedClientSize(604, 139);

  Panel1 = new platform::Panel(this);
  Panel1->setGeometry(0, 0, 604, 139);

  btnOpen1 = new platform::GlyphButton(Panel1);
  btnOpen1->setGeometry(496, 14, 96, 25);
  btnOpen1->setText(QStringLiteral("打开文件1"));
  btnOpen1->SetGlyph(OpenGlyph());

  btnGo = new platform::GlyphButton(Panel1);
  btnGo->setGeometry(496, 56, 96, 25);
  btnGo->setText(QStringLiteral("去重复"));
  platform::SetFontColour(*btnGo, platform::clTeal);
  btnGo->SetGlyph(GoGlyph());

  btnSave = new platform::GlyphButton(Panel1);
  btnSave->setGeometry(496, 96, 96, 25);
  btnSave->setText(QStringLiteral("保存文件"));
  platform::SetFontColour(*btnSave, platform::clGreen);
  btnSave->SetGlyph(SaveGlyph());

  edtFile1 = new platform::ReadOnlyEdit(Panel1);
  edtFile1->setGeometry(16, 16, 473, 21);

  ProgressBar = new QProgressBar(Panel1);
  ProgressBar->setGeometry(16, 64, 473, 17);
  // ProgressOver passes plain percentages to setValue, which ignores values outside the range, so
  // a bar it drives needs exactly 0 to 100.
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  Label1 = new QLabel(QStringLiteral("www.corvane.example"), Panel1);
  Label1->setGeometry(192, 96, 145, 13);
  Label1->setFont(platform::ClassicFont(11, true));
  platform::SetFontColour(*Label1, platform::clGray);

  // Each call puts its second widget after its first, so the pairs must run in chain order.
  setTabOrder(btnOpen1, btnGo);
  setTabOrder(btnGo, btnSave);
  setTabOrder(btnSave, edtFile1);

  OpenDialog1.SetFilter(QStringLiteral("Text File(*.txt)|*.txt"));
  OpenDialog1.SetDefaultExt(QStringLiteral("txt"));
  OpenDialog1.SetFolderMustExist(true);
  OpenDialog1.SetFileMustExist(true);

  SaveDlg.SetFilter(QStringLiteral("文本文件(*.txt)|*.txt"));
  SaveDlg.SetDefaultExt(QStringLiteral(".txt"));
  // Unlike the open dialog, existence is demanded of the folder only, since a save may name a new
  // file.
  SaveDlg.SetFolderMustExist(true);
}
