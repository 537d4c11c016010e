// The picture's file is chosen through the application's prompts, like every file the programs
// ask for, and given to the page as a file URL.
#include "editor/AddressDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/FileDialog.h"

namespace pagewell {

AddressDialog::AddressDialog(QWidget* owner, AddressKind kind, const QString& address)
    : QDialog(owner), address_(new QLineEdit(address, this)) {
  const bool picture = kind == AddressKind::Image;
  setWindowTitle(picture ? QStringLiteral("插入图片") : QStringLiteral("加入网页链接"));
  address_->setObjectName(QStringLiteral("address"));
  address_->setMinimumWidth(320);

  auto* row = new QHBoxLayout;
  row->addWidget(
      new QLabel(picture ? QStringLiteral("图片地址:") : QStringLiteral("链接地址:"), this));
  row->addWidget(address_, 1);
  if (picture) {
    auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setAutoDefault(false);
    row->addWidget(browse);
    pictureDialog_ = std::make_unique<platform::FileDialog>(platform::FileDialogKind::Open, this);
    pictureDialog_->SetFilter(
        QStringLiteral("图片文件(*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp"));
    pictureDialog_->SetFileMustExist(true);
    pictureDialog_->SetFolderMustExist(true);
    connect(browse, &QPushButton::clicked, this, &AddressDialog::BrowsePicture);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setEnabled(!Address().isEmpty());
  connect(address_, &QLineEdit::textChanged, this,
          [this] { ok_->setEnabled(!Address().isEmpty()); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

AddressDialog::~AddressDialog() = default;

QString AddressDialog::Address() const {
  return address_->text().trimmed();
}

void AddressDialog::BrowsePicture() {
  if (pictureDialog_->Execute()) {
    // Readable as the user named the file; a saved page writes letters its character set lacks
    // as references, so the address survives either way.
    address_->setText(QUrl::fromLocalFile(pictureDialog_->FileName()).toString());
  }
}

std::optional<QString> AskAddress(QWidget* owner, AddressKind kind, const QString& address) {
  AddressDialog dialog(owner, kind, address);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Address();
}

}  // namespace pagewell
