// A panel framed by a raised outer and a lowered inner bevel, one pixel each.
#pragma once

#include <QWidget>

namespace platform {

class Panel : public QWidget {
 public:
  explicit Panel(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform
