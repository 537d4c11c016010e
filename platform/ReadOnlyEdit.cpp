// The read-only edit box.
#include "platform/ReadOnlyEdit.h"

#include "platform/Colours.h"

namespace platform {

ReadOnlyEdit::ReadOnlyEdit(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  QPalette silver = palette();
  silver.setColor(QPalette::Base, clSilver);
  setPalette(silver);
}

}  // namespace platform
