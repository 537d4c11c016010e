/*
 * Walks a file's lines in place, block by block, with the first already loaded on construction.
 */
#include "linetools/engine/LineReader.h"

namespace lineengine {

namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;

}  // namespace

LineReader::LineReader(int fd, const std::string& name) : blocks_(fd, name, kBlockSize) {
  Advance();
}

void LineReader::Advance() {
  const linecore::LineList::Iterator end;
  // A default iterator equals the end, so the first call goes straight to fetching a block.
  if (line_ != end) ++line_;
  while (line_ == end) {
    const std::string_view text = blocks_.Next();
    if (text.empty()) {
      atEnd_ = true;
      return;
    }
    line_ = linecore::LineList::Iterator(text.data(), text.data() + text.size());
  }
}

}  // namespace lineengine
