// Conversion between text and the bytes of a named character set, over ICU. Characters the set
// cannot encode become numeric character references, so a saved page loses nothing.
#pragma once

#include <QByteArray>
#include <QString>

namespace pagewell {

// Whether ICU knows the character set by this name (case and punctuation do not matter).
bool IsKnownCharset(const QString& charset);

// The text in the character set; each character outside it is written as "&#N;" with N its
// code point in decimal. Throws BrowserError for an unknown character set.
QByteArray EncodeWithCharacterReferences(const QString& text, const QString& charset);

// The bytes read in the character set; bytes that form no character become the set's
// substitute character.
QString DecodeCharset(const QByteArray& bytes, const QString& charset);

}  // namespace pagewell
