// The word-wrapping memo and its displayed lines.
#include "platform/Memo.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>

namespace platform {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTabChangesFocus(true);  // Tab moves on to the next control, as in the other boxes
}

QStringList Memo::LinesAsDisplayed() const {
  QStringList lines;
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
    // Qt may leave blocks out of view unlaid until they are shown; asking for the extent lays
    // a block out if it is not.
    layout->blockBoundingRect(block);
    const QString text = block.text();
    const QTextLayout* blockLayout = block.layout();
    if (blockLayout->lineCount() == 0) {
      lines << text;
      continue;
    }
    for (int i = 0; i < blockLayout->lineCount(); ++i) {
      const QTextLine line = blockLayout->lineAt(i);
      lines << text.mid(line.textStart(), line.textLength());
    }
  }
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void Memo::SetLines(const QStringList& lines) {
  setPlainText(lines.join(QLatin1Char('\n')));
}

bool Memo::canInsertFromMimeData(const QMimeData* source) const {
  return !source->hasUrls() && QPlainTextEdit::canInsertFromMimeData(source);
}

}  // namespace platform
