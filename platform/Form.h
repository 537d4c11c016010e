// The base of the programs' main windows: a fixed client size under a single fixed border, a
// title bar with system menu and minimize box only, centred on the screen at its first showing.
#pragma once

#include <QWidget>

namespace platform {

class Form : public QWidget {
 public:
  explicit Form(QWidget* parent = nullptr);

  // Gets the local files (no folders) dropped anywhere on the window, with the point of the drop
  // in the window's coordinates. Controls that take drops of their own keep them.
  using FileDrop = std::function<void(const QStringList& files, QPoint at)>;
  void AcceptFileDrops(FileDrop take);

 protected:
  void SetFixedClientSize(int width, int height);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool centred_ = false;
  FileDrop takeFiles_;
};

}  // namespace platform
