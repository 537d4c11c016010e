// Linesift's window layout: controls, positions, captions, colours, hints, tab order and dialogs.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include "linetools/linesift/LinesiftGlyphs.h"
#include "linetools/linesift/LinesiftVersion.h"
#include "linetools/linesift/uMail.h"
#include "platform/Colours.h"
#include "platform/Fonts.h"
#include "platform/GlyphButton.h"
#include "platform/Memo.h"
#include "platform/Panel.h"
#include "platform/ReadOnlyEdit.h"

// Builds the controls at fixed pixel positions and sets up the two file dialogs. The constructor
// calls it first, because BindEvents connects the buttons made here and FormCreate then puts the
// stored keywords into the memo. Panel1 is a child of the window and the other controls are
// children of Panel1, so Qt's parent ownership frees them and the class keeps plain pointers.
void TForm1::CreateControls() {
  setWindowTitle(QStringLiteral("Linesift"));
  // The layout does not adapt to the window's size, so the size is fixed; Panel1 must cover the
  // same 604 by 307 pixels.
  SetFixedClientSize(604, 307);

  Panel1 = new platform::Panel(this);
  Panel1->setGeometry(0, 0, 604, 307);

  btnOpen1 = new platform::GlyphButton(Panel1);
  btnOpen1->setGeometry(496, 14, 96, 25);
  btnOpen1->setText(QStringLiteral("打开文件1"));
  btnOpen1->SetGlyph(OpenGlyph());

  btnGo1 = new platform::GlyphButton(Panel1);
  btnGo1->setGeometry(496, 80, 96, 25);
  btnGo1->setText(QStringLiteral("过滤文件"));
  platform::SetFontColour(*btnGo1, platform::clTeal);
  btnGo1->setToolTip(QStringLiteral("过滤文件"));
  btnGo1->SetGlyph(FilterByFileGlyph());

  btnSave = new platform::GlyphButton(Panel1);
  btnSave->setGeometry(496, 192, 96, 25);
  btnSave->setText(QStringLiteral("保存文件"));
  platform::SetFontColour(*btnSave, platform::clGreen);
  btnSave->SetGlyph(SaveGlyph());

  edtFile1 = new platform::ReadOnlyEdit(Panel1);
  edtFile1->setGeometry(16, 16, 473, 21);

  edtFile2 = new platform::ReadOnlyEdit(Panel1);
  // Both path boxes lie in the upper half of the window: this one ends at y 69, while half of 307
  // is 153. FilesDropped therefore tests for this box before it goes by halves, or a file dropped
  // here would become file 1.
  edtFile2->setGeometry(16, 48, 473, 21);

  btnOpen2 = new platform::GlyphButton(Panel1);
  btnOpen2->setGeometry(496, 46, 96, 25);
  btnOpen2->setText(QStringLiteral("打开文件2"));
  btnOpen2->SetGlyph(OpenGlyph());

  ProgressBar = new QProgressBar(Panel1);
  ProgressBar->setGeometry(16, 248, 473, 17);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  mem1 = new platform::Memo(Panel1);
  mem1->setGeometry(16, 72, 473, 169);
  platform::SetFontColour(*mem1, platform::clRed);
  // The red is the keywords' alone; the scroll bar would inherit it for its arrows.
  platform::SetFontColour(*mem1->verticalScrollBar(), palette().color(QPalette::ButtonText));
  // A bar that is always there keeps the text area equally wide however many keywords are typed.
  mem1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mem1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // These two lines show only until RestoreKeywords, later in the constructor, finds a stored
  // value. A stored empty text replaces them too, so a list the user has emptied stays empty.
  mem1->SetLines({QStringLiteral("@gmail"), QStringLiteral("@outlook")});

  btnGo2 = new platform::GlyphButton(Panel1);
  btnGo2->setGeometry(496, 112, 96, 25);
  btnGo2->setText(QStringLiteral("过滤关键字"));
  platform::SetFontColour(*btnGo2, platform::clRed);
  btnGo2->setToolTip(QStringLiteral("过滤关键字"));
  btnGo2->SetGlyph(FilterByKeywordsGlyph());

  BitBtn1 = new QPushButton(Panel1);
  // This button works on the held result and not on a file, so it can follow either filter.
  BitBtn1->setGeometry(496, 144, 97, 25);
  BitBtn1->setText(QStringLiteral("结果去重复"));

  Label1 = new QLabel(QString::fromLatin1(kLinesiftWebAddress), Panel1);
  Label1->setGeometry(184, 280, 209, 13);
  Label1->setFont(platform::ClassicFont(11, true));
  platform::SetFontColour(*Label1, platform::clGray);

  // Each call places its second control right after its first, so every pair starts with the
  // control that ended the pair before. A new control has to be linked in at both sides.
  setTabOrder(btnOpen1, btnGo1);
  setTabOrder(btnGo1, btnSave);
  setTabOrder(btnSave, edtFile1);
  setTabOrder(edtFile1, edtFile2);
  setTabOrder(edtFile2, btnOpen2);
  setTabOrder(btnOpen2, mem1);
  setTabOrder(mem1, btnGo2);
  setTabOrder(btnGo2, BitBtn1);

  // Both open buttons use this one dialog, and OpenFile1 and OpenFile2 each store their path in
  // it, so the file chosen last is the dialog's file name for either button.
  OpenDialog1.SetFilter(QStringLiteral("Text File(*.txt)|*.txt"));
  OpenDialog1.SetDefaultExt(QStringLiteral("txt"));
  OpenDialog1.SetFolderMustExist(true);
  OpenDialog1.SetFileMustExist(true);

  SaveDlg.SetFilter(QStringLiteral("文本文件(*.txt)|*.txt"));
  SaveDlg.SetDefaultExt(QStringLiteral(".txt"));
  // The file itself need not exist, since a save may create it; btnSaveClick asks before it
  // replaces one.
  SaveDlg.SetFolderMustExist(true);
}
