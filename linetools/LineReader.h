// Reads a file one line at a time in blocks, for walking part files side by side.
#pragma once

#include <string>
#include <string_view>

#include "BlockReader.h"
#include "LineList.h"

namespace linetools {

class LineReader {
 public:
  // Throws FileError "Cannot open file <path>".
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The current line; only meaningful while not AtEnd().
  std::string_view Current() const { return *line_; }
  bool AtEnd() const { return atEnd_; }
  // Throws FileError naming the file and the cause.
  void Advance();

 private:
  int fd_;
  BlockReader blocks_;
  LineList block_;
  LineList::Iterator line_;
  bool atEnd_ = false;
};

}  // namespace linetools
