// Reads a file one line at a time in blocks, for walking part files side by side.
#pragma once

#include <string>
#include <string_view>

#include "linetools/core/LineList.h"
#include "linetools/engine/BlockReader.h"

namespace lineengine {

class LineReader {
 public:
  // Reads `fd` from where it stands; it stays the caller's. `name` names it in messages.
  LineReader(int fd, const std::string& name);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The current line; only meaningful while not AtEnd().
  std::string_view Current() const { return *line_; }
  bool AtEnd() const { return atEnd_; }
  // Throws FileError naming the file and the cause.
  void Advance();

 private:
  BlockReader blocks_;
  // Lines are read in place in the reader's block, which holds until the next block is asked for.
  linecore::LineList::Iterator line_;
  bool atEnd_ = false;
};

}  // namespace lineengine
