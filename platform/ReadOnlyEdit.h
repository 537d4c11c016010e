// A single-line edit box the user can read and select in but not change, on a silver background.
#pragma once

#include <QLineEdit>

namespace platform {

class ReadOnlyEdit : public QLineEdit {
 public:
  explicit ReadOnlyEdit(QWidget* parent);
};

}  // namespace platform
