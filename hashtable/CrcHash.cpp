/*
 * Computes a table-driven 32-bit CRC over the bytes ForEachSampledByte picks from a key, with the
 * seed shifted in behind them.
 */
#include <array>

#include "hashtable/HashTable.h"
#include "hashtable/KeySampling.h"

namespace {

// The unreflected table of the polynomial 0x04C11DB7, most significant bit first.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i << 24;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x04C11DB7u && kCrcTable[255] == 0xB1F740B4u);

constexpr uint32_t ShiftIn(uint32_t crc, uint32_t byte) {
  return kCrcTable[crc >> 24] ^ (crc << 8) ^ byte;
}

}  // namespace

uint32_t CrcHash(const void* Data, std::size_t Len, uint32_t Seed) {
  uint32_t crc = 0xFFFFFFFFu;
  hashtable_detail::ForEachSampledByte(static_cast<const unsigned char*>(Data), Len,
                                       [&](unsigned char byte) { crc = ShiftIn(crc, byte); });
  // A byte enters at the low end and reaches the table index only four steps later, so these steps
  // push the last data bytes through, while Seed itself ends up merely XORed into the result.
  for (int i = 0; i < 4; ++i, Seed <<= 8) crc = ShiftIn(crc, Seed >> 24);
  return crc;
}
