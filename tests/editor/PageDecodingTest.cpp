// Reading a page's bytes: the byte-order mark first, then a declaration near the start, then the
// detector, then GB18030; and telling a binary file from a page.
#include <gtest/gtest.h>

#include "editor/Charset.h"
#include "editor/PageDecoding.h"

namespace {

using pagewell::DeclaredCharset;
using pagewell::DecodePage;
using pagewell::LooksBinary;

const QString kChinese = QStringLiteral("中文网页编辑器，保存为简体中文编码的网页文件。欢迎使用。");

QByteArray Encoded(const QString& text, const char* charset) {
  return pagewell::EncodeWithCharacterReferences(text, QString::fromLatin1(charset));
}

struct DecodeCase {
  const char* name;
  QByteArray bytes;
  QString text;
  const char* charset;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReadsTheCharactersOfThePage) {
  const pagewell::DecodedPage page = DecodePage(GetParam().bytes);
  EXPECT_EQ(page.text, GetParam().text);
  EXPECT_EQ(page.charset, QString::fromLatin1(GetParam().charset));
}

INSTANTIATE_TEST_SUITE_P(
    PageDecoding, DecodeTest,
    testing::Values(
        // The mark wins over a declaration that says otherwise, and is not part of the text.
        DecodeCase{"Utf8Mark", "\xEF\xBB\xBF<meta charset=gb2312><p>\xE4\xB8\xAD</p>",
                   "<meta charset=gb2312><p>中</p>", "UTF-8"},
        DecodeCase{"Utf16LittleEndianMark", QByteArray("\xFF\xFE<\0p\0>\0-N", 10), "<p>中",
                   "UTF-16LE"},
        DecodeCase{"Utf16BigEndianMark", QByteArray("\xFE\xFF\0<\0p\0>N-", 10), "<p>中",
                   "UTF-16BE"},
        // GB2312 pages often hold GBK characters; GB18030 reads both.
        DecodeCase{
            "Gb2312LabelReadsGbk",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">\x95\x7E",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">晘",
            "GB18030"},
        DecodeCase{"MetaCharsetQuoted", "<META CHARSET='utf-8'>\xE4\xB8\xAD",
                   "<META CHARSET='utf-8'>中", "utf-8"},
        // A page served as UTF-16 declares it wrongly when its bytes are ASCII-compatible.
        DecodeCase{"Utf16LabelMeansUtf8", "<meta charset=utf-16>\xE4\xB8\xAD",
                   "<meta charset=utf-16>中", "UTF-8"},
        DecodeCase{"UnknownLabelIsPassedOver",
                   "<meta charset=no-such-set><meta charset=big5>\xA4\xA4",
                   "<meta charset=no-such-set><meta charset=big5>中", "Big5-HKSCS"},
        DecodeCase{"UndeclaredUtf8IsDetected", "<p>" + kChinese.toUtf8() + "</p>",
                   "<p>" + kChinese + "</p>", "UTF-8"},
        DecodeCase{"UndeclaredGbIsDetected", "<p>" + Encoded(kChinese, "GB18030") + "</p>",
                   "<p>" + kChinese + "</p>", "GB18030"},
        // Too short for the detector to be sure: GB18030.
        DecodeCase{"ShortUndeclaredText", "<p>\xC4\xE3\xBA\xC3</p>", "<p>你好</p>", "GB18030"},
        DecodeCase{"Empty", QByteArray(), QString(), "GB18030"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(PageDecoding, DeclarationCountsOnlyInTheFirst1024Bytes) {
  const QByteArray late = QByteArray(1024, ' ') + "<meta charset=utf-8>";
  EXPECT_EQ(DeclaredCharset(late), std::nullopt);
  const QByteArray early = QByteArray(1000, ' ') + "<meta charset=utf-8>";
  EXPECT_EQ(DeclaredCharset(early), QString("utf-8"));
  // A charset outside a meta element declares nothing.
  EXPECT_EQ(DeclaredCharset("<p>charset=utf-8</p>"), std::nullopt);
}

TEST(PageDecoding, BinaryIsToldFromText) {
  EXPECT_FALSE(LooksBinary(QStringLiteral("<p>中文</p>\r\n\t\f")));
  EXPECT_FALSE(LooksBinary(QString()));
  EXPECT_TRUE(LooksBinary(DecodePage(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)).text));
  QString controls(200, QLatin1Char('a'));
  controls[10] = QChar(0x01);
  controls[20] = QChar(0x02);
  controls[30] = QChar(0x03);
  EXPECT_TRUE(LooksBinary(controls));
}

}  // namespace
