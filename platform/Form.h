// The base of the programs' main windows: a fixed client size under a single fixed border, a
// title bar with system menu and minimize box only, centred on the screen at its first showing.
#pragma once

#include <QWidget>

namespace platform {

class Form : public QWidget {
 public:
  explicit Form(QWidget* parent = nullptr);

 protected:
  void SetFixedClientSize(int width, int height);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool centred_ = false;
};

}  // namespace platform
