// ICU converters opened per call: a page is converted a few times per user action, and an open
// converter is not worth caching for that.
#include "editor/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

#include "editor/BrowserError.h"

namespace pagewell {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(const QString& charset) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(charset.toLatin1().constData(), &status));
  if (U_FAILURE(status) || charset.isEmpty())
    throw BrowserError(QStringLiteral("Unknown character set \"%1\"").arg(charset));
  return converter;
}

void Check(UErrorCode status, const char* step, const QString& charset) {
  if (U_FAILURE(status))
    throw BrowserError(QStringLiteral("Cannot %1 the character set \"%2\": %3")
                           .arg(QLatin1String(step), charset, QLatin1String(u_errorName(status))));
}

}  // namespace

bool IsKnownCharset(const QString& charset) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(charset.toLatin1().constData(), &status));
  return U_SUCCESS(status) && !charset.isEmpty();
}

QByteArray EncodeWithCharacterReferences(const QString& text, const QString& charset) {
  Converter converter = OpenConverter(charset);
  UErrorCode status = U_ZERO_ERROR;
  // XML_DEC writes a surrogate pair as one reference to its code point, as browsers read it.
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr,
                        nullptr, &status);
  Check(status, "set up", charset);
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  const int32_t needed =
      ucnv_fromUChars(converter.get(), nullptr, 0, source, int32_t(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR) Check(status, "encode in", charset);
  QByteArray bytes(needed, Qt::Uninitialized);
  status = U_ZERO_ERROR;
  ucnv_fromUChars(converter.get(), bytes.data(), needed, source, int32_t(text.size()), &status);
  // Filling the buffer exactly leaves no room for a terminator, which is only a warning.
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  Check(status, "encode in", charset);
  return bytes;
}

QString DecodeCharset(const QByteArray& bytes, const QString& charset) {
  Converter converter = OpenConverter(charset);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed =
      ucnv_toUChars(converter.get(), nullptr, 0, bytes.constData(), int32_t(bytes.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR) Check(status, "decode from", charset);
  QString text(needed, Qt::Uninitialized);
  status = U_ZERO_ERROR;
  ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), needed, bytes.constData(),
                int32_t(bytes.size()), &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  Check(status, "decode from", charset);
  return text;
}

}  // namespace pagewell
