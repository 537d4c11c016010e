// A test fixture: an installed TrueType face under another family name, so a test can offer the
// program a face the machine lacks.
#pragma once

#include <QByteArray>
#include <QString>

namespace pagewelltest {

// The font file's bytes with every family and full name in its name table replaced by
// `family`, which must be no longer than the names it replaces. Empty when the file is no
// TrueType font with a name table.
QByteArray RenameFontFamily(QByteArray font, const QString& family);

}  // namespace pagewelltest
