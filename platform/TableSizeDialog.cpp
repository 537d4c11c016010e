// Spin boxes bound the numbers, so every size the dialog returns makes a table.
#include "platform/TableSizeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include "platform/Application.h"

namespace platform {
namespace {

// Builds a form of two spin boxes above OK and Cancel, runs it modally and turns the two values
// into a table size. The spin boxes do the range checking, so the values are passed on as they
// are.
QSpinBox* NewCount(QWidget* owner, const QString& name) {
  auto* count = new QSpinBox(owner);
  count->setObjectName(name);
  count->setRange(1, TableSizeDialog::kMaxCells);
  count->setValue(2);
  return count;
}

}  // namespace

// The dialog owns both spin boxes as their parent; the members only point to them.
TableSizeDialog::TableSizeDialog(QWidget* owner)
    : QDialog(owner),
      rows_(NewCount(this, QStringLiteral("rows"))),
      columns_(NewCount(this, QStringLiteral("columns"))) {
  setWindowTitle(QStringLiteral("插入表格"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Set by hand, so these labels do not depend on Qt's translations being loaded.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QFormLayout(this);
  layout->addRow(QStringLiteral("行数:"), rows_);
  layout->addRow(QStringLiteral("列数:"), columns_);
  layout->addRow(buttons);
}

TableSize TableSizeDialog::Size() const {
  return {rows_->value(), columns_->value()};
}

std::optional<TableSize> AskTableSize(QWidget* owner) {
  // Callers see the same empty result here as after Cancel.
  if (Application::Instance().Terminated()) return std::nullopt;
  TableSizeDialog dialog(owner);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Size();
}

}  // namespace platform
