// ASCII lower-casing of raw bytes, written so that the compiler turns the loops into vector code.
#include "TextOps.h"

namespace linetools {

namespace {
inline char LowerByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return static_cast<char>(static_cast<unsigned char>(byte - 'A') < 26 ? byte + 0x20 : byte);
}
}  // namespace

void LowerAscii(std::string& text) {
  for (char& c : text) c = LowerByte(c);
}

void LowerAsciiInto(std::string_view text, std::string& out) {
  out.resize(text.size());
  char* target = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) target[i] = LowerByte(text[i]);
}

}  // namespace linetools
