// The lines of a text file, split by the line tools' rules: a line ends at CR LF, a lone CR or a
// lone LF; the text ends at its first NUL byte; a final break gives no empty last line; bytes,
// a byte-order mark included, are kept as they are. Lines are views into one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "os/PageMemory.h"

namespace linecore {

class LineList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    Iterator() = default;
    // The text [position, end) must lie in memory allocated as PaddedSize says.
    Iterator(const char* position, const char* end) : next_(position), end_(end) { Advance(); }
    std::string_view operator*() const { return line_; }
    const std::string_view* operator->() const { return &line_; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      Advance();
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.line_.data() == b.line_.data() && a.atEnd_ == b.atEnd_;
    }

   private:
    void Advance();

    const char* next_ = nullptr;
    const char* end_ = nullptr;
    std::string_view line_;
    bool atEnd_ = true;
  };

  // A NUL byte that ended the text early.
  struct EndingNul {
    std::uint64_t offset;                     // of the NUL, from where reading began
    std::optional<std::uint64_t> bytesAfter;  // from the NUL on; unknown for a pipe or device
  };

  // The splitter loads whole aligned 16-byte blocks, so a text it splits must lie in memory
  // that starts on a 16-byte boundary and runs on to the end of the block holding the text's
  // last byte: the bytes to allocate for `bytes` of text from such a boundary.
  static constexpr std::size_t PaddedSize(std::size_t bytes) {
    return (bytes + 15) & ~std::size_t{15};
  }

  LineList() = default;
  // Reads the whole file with one read; throws FileError "Cannot open file <path>". Reading ends
  // at the first NUL byte, so an endless device holding one ends too.
  static LineList LoadFromFile(const std::string& path);
  // The same, reading and counting in pieces of a few megabytes with a call to `pause` after
  // each, so that a window can serve its events while a large file loads.
  static LineList LoadFromFile(const std::string& path, const std::function<void()>& pause);
  // The same, throwing std::length_error when the text (up to its first NUL) passes `maxBytes`,
  // before more than that is held.
  static LineList LoadFromFile(const std::string& path, std::size_t maxBytes);
  // The rest of an open file from where it stands; `name` names it in messages.
  static LineList LoadFromDescriptor(int fd, const std::string& name);
  // Copies the text; for lists built in memory.
  static LineList FromText(std::string_view text);

  std::size_t Count() const { return count_; }
  // The text's size in bytes, up to its first NUL.
  std::size_t TextBytes() const { return size_; }
  const std::optional<EndingNul>& EndedByNul() const { return endingNul_; }
  bool Empty() const { return count_ == 0; }
  Iterator begin() const { return Iterator(text_, text_ + size_); }
  Iterator end() const { return Iterator(); }

  // Gives back the memory of the lines before `line` (a view from this list) to the system;
  // those lines must not be read again. Lets a run over a large file hold about one copy of it.
  void ReleaseBefore(std::string_view line);
  // The same for a run that consumes the list line by line, called with each line it has done
  // with: memory goes back in steps, so that giving it back costs nothing next to the work per
  // line.
  void ReleaseBehind(std::string_view line) {
    if (static_cast<std::size_t>(line.data() - text_) - released_ >= kReleaseStep)
      ReleaseBefore(line);
  }

 private:
  struct Reading {
    const std::function<void()>& pause;
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
  };
  static LineList Load(int fd, const std::string& name, const Reading& reading);
  void Adopt(os::PageMemory buffer, std::size_t size, const std::function<void()>& pause = nullptr);

  // Small enough that a run holds little more than one copy of its input.
  static constexpr std::size_t kReleaseStep = std::size_t{16} << 20;

  os::PageMemory buffer_;
  const char* text_ = nullptr;
  std::size_t size_ = 0;  // up to the first NUL byte
  std::size_t count_ = 0;
  std::size_t released_ = 0;
  std::optional<EndingNul> endingNul_;
};

}  // namespace linecore
