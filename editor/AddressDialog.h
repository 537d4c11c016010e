// The dialog that asks for the address of a link or a picture, shown for "CreateLink" and
// "InsertImage" when the caller asks for the browser's own user interface, which the engine
// lacks.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace platform {
class FileDialog;
}

namespace pagewell {

enum class AddressKind { Link, Image };

class AddressDialog : public QDialog {
 public:
  AddressDialog(QWidget* owner, AddressKind kind, const QString& address);
  ~AddressDialog() override;

  QString Address() const;

 private:
  void BrowsePicture();

  QLineEdit* address_;
  QPushButton* ok_;
  std::unique_ptr<platform::FileDialog> pictureDialog_;  // only for a picture
};

// The address the user entered; nothing when they cancel. OK needs an address.
std::optional<QString> AskAddress(QWidget* owner, AddressKind kind, const QString& address);

}  // namespace pagewell
