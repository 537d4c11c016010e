// Reads a stretch of a local file in buffered steps, for records of any size: each is held whole
// in the buffer while it is looked at, however long it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lineengine {

class StretchReader {
 public:
  // Reads `fd` from `from` up to `to` or its end; it stays the caller's.
  StretchReader(int fd, std::string name, std::uint64_t from, std::uint64_t to,
                std::size_t bufferBytes);

  // Makes the next `size` bytes readable at Front(); false when the stretch ends before them.
  // Throws FileError.
  bool Hold(std::size_t size);
  const char* Front() const { return buffer_.data() + begin_; }
  void Consume(std::size_t size) { begin_ += size; }
  const std::string& Name() const { return name_; }

 private:
  int fd_;
  std::string name_;
  std::uint64_t at_;
  std::uint64_t to_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace lineengine
