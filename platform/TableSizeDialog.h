// The dialog that asks for the rows and columns of a new table.
#pragma once

#include <QDialog>

#include <optional>

class QSpinBox;

namespace platform {

struct TableSize {
  int rows = 0;
  int columns = 0;
};

class TableSizeDialog : public QDialog {
 public:
  // Rows and columns from 1 to kMaxCells each, starting at 2 and 2.
  static constexpr int kMaxCells = 100;

  explicit TableSizeDialog(QWidget* owner);

  TableSize Size() const;

 private:
  QSpinBox* rows_;
  QSpinBox* columns_;
};

// The size the user chose; nothing when they cancel. Not shown once the program is ending.
std::optional<TableSize> AskTableSize(QWidget* owner);

}  // namespace platform
