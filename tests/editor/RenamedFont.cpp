// Names are written in place and their lengths shortened, so no table moves; font loaders do
// not check table checksums.
#include "tests/editor/RenamedFont.h"

#include <cstdint>

namespace pagewelltest {
namespace {

// Font integers are big-endian: bytes 01 F4 read as 500. The cast to uint8_t keeps a char of 0x80
// or more from being sign-extended into the high byte.
uint16_t ReadU16(const QByteArray& bytes, qsizetype at) {
  return uint16_t((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

uint32_t ReadU32(const QByteArray& bytes, qsizetype at) {
  return (uint32_t(ReadU16(bytes, at)) << 16) | ReadU16(bytes, at + 2);
}

void WriteU16(QByteArray& bytes, qsizetype at, uint16_t value) {
  bytes[at] = char(value >> 8);
  bytes[at + 1] = char(value & 0xFF);
}

}  // namespace

// Works on its own copy of the font: finds the name table through the table directory, then
// overwrites the wanted names one record at a time. An empty result drops that copy, including
// names already replaced in it.
QByteArray RenameFontFamily(QByteArray font, const QString& family) {
  constexpr uint16_t kFamily = 1, kFullName = 4, kTypographicFamily = 16;
  constexpr uint16_t kMacintosh = 1;
  if (font.size() < 12) return {};
  const uint16_t tableCount = ReadU16(font, 4);
  qsizetype table = -1;
  // Directory entries are 16 bytes each after the 12-byte header, with the table's offset at byte
  // 8. The size test stops at an entry cut off by the end of the file.
  for (uint16_t i = 0; i < tableCount && 12 + 16 * (i + 1) <= font.size(); ++i)
    if (font.mid(12 + 16 * i, 4) == "name") table = ReadU32(font, 12 + 16 * i + 8);
  if (table < 0 || table + 6 > font.size()) return {};
  const uint16_t records = ReadU16(font, table + 2);
  const qsizetype strings = table + ReadU16(font, table + 4);
  for (uint16_t i = 0; i < records; ++i) {
    // Records are 12 bytes each after a 6-byte table header: platform at 0, name ID at 6, length
    // at 8, string offset at 10.
    const qsizetype record = table + 6 + 12 * i;
    const uint16_t nameId = ReadU16(font, record + 6);
    if (nameId != kFamily && nameId != kFullName && nameId != kTypographicFamily) continue;
    // Macintosh names are single bytes; the others UTF-16 big-endian.
    const bool singleBytes = ReadU16(font, record) == kMacintosh;
    QByteArray name;
    for (const QChar c : family) {
      if (!singleBytes) name += char(c.unicode() >> 8);
      name += char(c.unicode() & 0xFF);
    }
    // A longer name would run into the bytes of whatever string follows. "Ab" needs 2 bytes in a
    // Macintosh record and 4 in the others.
    if (name.size() > ReadU16(font, record + 8)) return {};
    font.replace(strings + ReadU16(font, record + 10), name.size(), name);
    WriteU16(font, record + 8, uint16_t(name.size()));
  }
  return font;
}

}  // namespace pagewelltest
