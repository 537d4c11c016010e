// Output lines gathered in a worker's own buffer: workers format their shares of a result at
// the same time and hand them to the output one after another, in the result's order.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "linetools/engine/LineOutput.h"

namespace lineengine {

class FormattedLines {
 public:
  // `lineEnd`: what the output ends its lines with.
  explicit FormattedLines(std::string_view lineEnd) : lineEnd_(lineEnd) {}

  // Room for `bytes` of lines, their ends included, without moving what is held.
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }
  void Add(std::string_view line) {
    text_.append(line).append(lineEnd_);
    ++lines_;
  }
  // The line preceded by its count and a tab.
  void Add(std::uint64_t count, std::string_view line) {
    char head[24];
    char* end = std::to_chars(head, head + 20, count).ptr;
    *end++ = '\t';
    text_.append(head, end);
    Add(line);
  }
  std::uint64_t Lines() const { return lines_; }
  std::string_view LineEnd() const { return lineEnd_; }
  // Writes the lines and empties the buffer. The output ends the last line itself.
  void MoveTo(LineOutput& output) {
    if (lines_ == 0) return;
    output.WriteLine(std::string_view(text_).substr(0, text_.size() - lineEnd_.size()));
    text_.clear();
    lines_ = 0;
  }

 private:
  std::string_view lineEnd_;
  std::string text_;
  std::uint64_t lines_ = 0;
};

}  // namespace lineengine
