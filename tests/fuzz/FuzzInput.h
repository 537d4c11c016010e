// Reads a fuzz input as a sequence of small decisions and byte strings; past its end every read
// gives zero or an empty string, so any input is a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return bytes_.empty(); }

  std::uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }

  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }

  // A string whose length is given in the byte before it.
  std::string ShortString() { return Bytes(Byte()); }

  // A string whose length is given in the two bytes before it.
  std::string LongString() { return std::string(LongView()); }
  std::string_view LongView() { return View(Word()); }

  // The next `length` bytes, fewer at the end of the input.
  std::string Bytes(std::size_t length) { return std::string(View(length)); }
  // The same bytes without a copy, valid as long as the input.
  std::string_view View(std::size_t length) {
    const std::string_view taken = bytes_.substr(0, length);
    bytes_.remove_prefix(taken.size());
    return taken;
  }

 private:
  std::string_view bytes_;
};

}  // namespace fuzz
