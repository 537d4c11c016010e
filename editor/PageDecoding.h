// Reading a page file as text: the character set comes from its byte-order mark, else from the
// declaration near its start, else from ICU's detector, else GB18030.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pagewell {

struct DecodedPage {
  QString text;
  QString charset;  // the ICU name the bytes were read in
};

// The character set a `<meta charset>` or `http-equiv` declaration in the first 1024 bytes
// names, as the converter to read it with; nothing when there is none or ICU does not know it.
std::optional<QString> DeclaredCharset(const QByteArray& bytes);

// The page's text, the byte-order mark left out.
DecodedPage DecodePage(const QByteArray& bytes);

// Whether decoded text holds what no text file holds (NUL, or many control characters), as an
// image or an archive read as text does.
bool LooksBinary(const QString& text);

}  // namespace pagewell
