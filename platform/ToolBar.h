// A tool bar of fixed-width items in rows of fixed height, placed left to right below a 2-pixel
// edge; an item that no longer fits starts a further row, and the bar grows to hold the rows.
#pragma once

#include <QWidget>

#include <vector>

namespace platform {

class ToolBar : public QWidget {
 public:
  static constexpr int kEdge = 2;
  static constexpr int kRowHeight = 22;

  explicit ToolBar(QWidget* parent);

  // Places the control as the next item, `width` pixels wide and one row high.
  void AddItem(QWidget* item, int width);
  // Adds an empty gap with an etched line, as the bars' dividers look.
  QWidget* AddDivider(const QString& name, int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();

  struct Item {
    QWidget* control;
    int width;
  };
  std::vector<Item> items_;
};

}  // namespace platform
