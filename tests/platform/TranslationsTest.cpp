// Qt's own texts in Chinese once its translations are loaded: the buttons of a message box and of
// a file dialog; a folder without them is no failure.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "platform/QtPrompts.h"
#include "platform/Translations.h"
#include "tests/support/ModalDriver.h"

using platform::FileDialogKind;
using platform::MessageButton;

namespace {

// The texts of a dialog's buttons, without their keyboard accelerators ("打开(&O)" is "打开").
QStringList ButtonTexts(QWidget* dialog) {
  QStringList texts;
  for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (!button->isVisible()) continue;
    QString text = button->text();
    text.remove(QRegularExpression("\\(&.\\)|&"));
    texts << text;
  }
  texts.sort();
  return texts;
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void missingFolder();
  void chineseTexts();

 private:
  QStringList MessageBoxButtons();
  QStringList FileDialogButtons(FileDialogKind kind);

  platform::QtPrompts prompts_;
};

QStringList TranslationsTest::MessageBoxButtons() {
  testsupport::ModalDriver user;
  QStringList texts;
  user.Then([&](QWidget* modal) {
    texts = ButtonTexts(modal);
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  platform::MessageBoxRequest request;
  request.text = "目标文件已存在,确定替换原来的吗? ";
  request.buttons = {MessageButton::Ok, MessageButton::Cancel};
  prompts_.ShowMessageBox(request);
  return texts;
}

QStringList TranslationsTest::FileDialogButtons(FileDialogKind kind) {
  testsupport::ModalDriver user;
  QStringList texts;
  user.Then([&](QWidget* modal) {
    auto* buttons = modal->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    texts = ButtonTexts(buttons);
    qobject_cast<QDialog*>(modal)->reject();
  });
  platform::FileDialogRequest request;
  request.kind = kind;
  request.nameFilter = "Text File(*.txt)";
  prompts_.AskFileName(request);
  return texts;
}

void TranslationsTest::missingFolder() {
  QTemporaryDir empty;
  QVERIFY(!platform::LoadQtTranslations(empty.path()));
  QCOMPARE(MessageBoxButtons(), (QStringList{"Cancel", "OK"}));
}

void TranslationsTest::chineseTexts() {
  // Installed by scripts/setup and required by the package (qt6-translations-l10n).
  QVERIFY(platform::LoadQtTranslations());
  QCOMPARE(MessageBoxButtons(), (QStringList{"取消", "确定"}));
  QCOMPARE(FileDialogButtons(FileDialogKind::Open), (QStringList{"取消", "打开"}));
  QCOMPARE(FileDialogButtons(FileDialogKind::Save), (QStringList{"保存", "取消"}));
}

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
