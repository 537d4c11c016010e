#include "linetools/engine/LineReader.h"

namespace lineengine {

namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;

}  // namespace

LineReader::LineReader(int fd, const std::string& name) : blocks_(fd, name, kBlockSize) {
  line_ = block_.end();
  Advance();
}

void LineReader::Advance() {
  if (line_ != block_.end()) ++line_;
  while (line_ == block_.end()) {
    const std::string_view text = blocks_.Next();
    if (text.empty()) {
      atEnd_ = true;
      return;
    }
    block_ = linecore::LineList::FromText(text);
    line_ = block_.begin();
  }
}

}  // namespace lineengine
