// Labels are read as browsers read them: GB2312 and GBK pages commonly hold GBK characters, so
// they are read as GB18030, which holds both; a UTF-16 label in ASCII-compatible bytes means
// UTF-8.
#include "editor/PageDecoding.h"

#include <unicode/ucsdet.h>

#include <QRegularExpression>

#include <memory>

#include "editor/Charset.h"

namespace pagewell {
namespace {

constexpr qsizetype kDeclarationWindow = 1024;
// Below this the detector is guessing; a short Chinese page often scores low as a Latin set.
constexpr int32_t kDetectorConfidence = 50;

struct Bom {
  QByteArray bytes;
  const char* charset;
};

std::optional<Bom> ByteOrderMark(const QByteArray& bytes) {
  // Longest first: the UTF-32LE mark begins with the UTF-16LE one.
  static const Bom marks[] = {
      {QByteArray("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
      {QByteArray("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
      {QByteArray("\xEF\xBB\xBF"), "UTF-8"},
      {QByteArray("\x84\x31\x95\x33"), "GB18030"},
      {QByteArray("\xFF\xFE"), "UTF-16LE"},
      {QByteArray("\xFE\xFF"), "UTF-16BE"},
  };
  for (const Bom& mark : marks)
    if (bytes.startsWith(mark.bytes)) return mark;
  return std::nullopt;
}

QString ReadingCharset(const QString& name) {
  const QString label = name.toLower();
  if (label == QLatin1String("gb2312") || label == QLatin1String("gbk") ||
      label == QLatin1String("x-gbk") || label == QLatin1String("cp936") ||
      label == QLatin1String("gb_2312-80") || label == QLatin1String("euc-cn"))
    return QStringLiteral("GB18030");
  if (label.startsWith(QLatin1String("utf-16"))) return QStringLiteral("UTF-8");
  if (label == QLatin1String("iso-8859-1") || label == QLatin1String("latin1") ||
      label == QLatin1String("us-ascii"))
    return QStringLiteral("windows-1252");
  if (label == QLatin1String("big5")) return QStringLiteral("Big5-HKSCS");
  return name;
}

struct DetectorCloser {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

std::optional<QString> DetectedCharset(const QByteArray& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return std::nullopt;
  // Markup is ASCII and says nothing of the text's character set.
  ucsdet_enableInputFilter(detector.get(), true);
  ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
  if (U_FAILURE(status) || !match) return std::nullopt;
  const int32_t confidence = ucsdet_getConfidence(match, &status);
  const char* name = ucsdet_getName(match, &status);
  if (U_FAILURE(status) || confidence < kDetectorConfidence) return std::nullopt;
  return ReadingCharset(QString::fromLatin1(name));
}

}  // namespace

std::optional<QString> DeclaredCharset(const QByteArray& bytes) {
  static const QRegularExpression meta(QStringLiteral("<meta\\s[^>]*>"),
                                       QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression charset(
      QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
      QRegularExpression::CaseInsensitiveOption);
  const QString start = QString::fromLatin1(bytes.left(kDeclarationWindow));
  for (auto tags = meta.globalMatch(start); tags.hasNext();) {
    const QRegularExpressionMatch found = charset.match(tags.next().captured());
    if (!found.hasMatch()) continue;
    const QString reading = ReadingCharset(found.captured(1));
    if (IsKnownCharset(reading)) return reading;
  }
  return std::nullopt;
}

DecodedPage DecodePage(const QByteArray& bytes) {
  if (const std::optional<Bom> mark = ByteOrderMark(bytes)) {
    const QString charset = QString::fromLatin1(mark->charset);
    return {DecodeCharset(bytes.mid(mark->bytes.size()), charset), charset};
  }
  std::optional<QString> charset = DeclaredCharset(bytes);
  if (!charset) charset = DetectedCharset(bytes);
  if (!charset) charset = QStringLiteral("GB18030");
  return {DecodeCharset(bytes, *charset), *charset};
}

bool LooksBinary(const QString& text) {
  qsizetype controls = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0) return true;
    // Tab, line feed, form feed, carriage return and escape (ISO-2022) occur in text.
    if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0C && u != 0x0D && u != 0x1B) ++controls;
  }
  return controls > text.size() / 100;
}

}  // namespace pagewell
