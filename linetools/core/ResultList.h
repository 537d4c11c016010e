// Linesift's result: an append-only list of owned lines, kept as one growing buffer in which each
// line is followed by CR LF, so ten million lines cost about their bytes and a save is one pass.
#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace linecore {

class ResultList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    Iterator() = default;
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
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.next_ == b.next_; }

   private:
    void Advance() {
      if (next_ == end_) {
        next_ = nullptr;
        return;
      }
      // Every line ends in CR LF and no line holds a CR, so the first CR ends the line.
      const char* cr = static_cast<const char*>(std::memchr(next_, '\r', end_ - next_));
      line_ = std::string_view(next_, static_cast<std::size_t>(cr - next_));
      next_ = cr + 2;
    }

    // Just past the current line's CR LF; null once past the last line.
    const char* next_ = nullptr;
    const char* end_ = nullptr;
    std::string_view line_;
  };

  ResultList() = default;
  ~ResultList();
  ResultList(ResultList&& other) noexcept;
  ResultList& operator=(ResultList&& other) noexcept;
  ResultList(const ResultList&) = delete;
  ResultList& operator=(const ResultList&) = delete;

  // Copies the line, which must hold neither CR nor LF. Throws std::bad_alloc when the memory
  // cannot grow; the list then stays as it was.
  void Append(std::string_view line);
  // Empties the list and gives its memory back.
  void Clear();
  std::size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  Iterator begin() const { return size_ == 0 ? Iterator() : Iterator(data_, data_ + size_); }
  Iterator end() const { return Iterator(); }

  // Replaces the file atomically by the lines, each followed by CR LF (an empty list gives an
  // empty file). Throws FileError as LineFileWriter does; the list is not changed.
  void Save(const std::string& path) const;

 private:
  void Grow(std::size_t needed);

  char* data_ = nullptr;
  std::size_t size_ = 0;      // bytes in use, CR LF included
  std::size_t capacity_ = 0;  // bytes mapped
  std::size_t count_ = 0;
};

}  // namespace linecore
