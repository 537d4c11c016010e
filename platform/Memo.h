// A multi-line edit box whose long lines wrap at word boundaries, read line by line as the user
// sees them: a wrapped line gives one entry per displayed piece.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace platform {

class Memo : public QPlainTextEdit {
 public:
  explicit Memo(QWidget* parent);

  // The displayed lines, top to bottom; an empty last line, the one after a final line break,
  // is left out. Laid out at the memo's current width, also for lines scrolled out of view.
  QStringList LinesAsDisplayed() const;
  void SetLines(const QStringList& lines);

 protected:
  // Dropped files are no text to type: their drop goes on to the window.
  bool canInsertFromMimeData(const QMimeData* source) const override;
};

}  // namespace platform
