// ASCII lower-casing of raw bytes, eight at a time: lines are short, so the work per line must not
// wait for a long run of bytes before it gets fast.
#include "linetools/core/TextOps.h"

#include <cstdint>
#include <cstring>

namespace linecore {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline char LowerByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return static_cast<char>(static_cast<unsigned char>(byte - 'A') < 26 ? byte + 0x20 : byte);
}

// Adds 0x20 to each byte from 0x41 to 0x5A. The sums below never carry from one byte into the
// next: each byte's low seven bits plus at most 0x3F stay below 0x100.
inline std::uint64_t LowerWord(std::uint64_t bytes) {
  const std::uint64_t low7 = bytes & ~kHighBits;
  const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryByte;
  const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  const std::uint64_t capital = atLeastA & ~aboveZ & ~bytes & kHighBits;
  return bytes | (capital >> 2);
}

void Lower(const char* from, char* to, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, 8);
    word = LowerWord(word);
    std::memcpy(to + i, &word, 8);
  }
  for (; i < size; ++i) to[i] = LowerByte(from[i]);
}

}  // namespace

void LowerAscii(std::string& text) {
  Lower(text.data(), text.data(), text.size());
}

void LowerAsciiInto(std::string_view text, std::string& out) {
  out.resize(text.size());
  Lower(text.data(), out.data(), text.size());
}

void LowerAsciiInto(std::string_view text, char* out) {
  Lower(text.data(), out, text.size());
}

}  // namespace linecore
