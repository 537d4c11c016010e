// Linesift's byte-wise text operations on lines and keywords: trimming and ASCII lower-casing.
// Both work on raw bytes of any code page; double-byte characters are not recognised.
#pragma once

#include <string>
#include <string_view>

namespace linecore {

// Without the bytes up to 0x20 (space and every control byte) at both ends; bytes from 0x80 up
// are never removed.
inline std::string_view TrimBytes(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// Turns every byte from 0x41 to 0x5A into the byte 0x20 higher, wherever it stands, also as the
// second byte of a double-byte character.
void LowerAscii(std::string& text);

// Replaces `out` by the lower-cased bytes of `text`; `out` keeps its capacity between calls.
void LowerAsciiInto(std::string_view text, std::string& out);
// The same into `text.size()` bytes at `out`.
void LowerAsciiInto(std::string_view text, char* out);

}  // namespace linecore
