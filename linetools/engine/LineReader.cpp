#include "linetools/engine/LineReader.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "os/FileError.h"

namespace lineengine {

namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;

int OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw os::FileError::CannotOpen(path);
  return fd;
}

}  // namespace

LineReader::LineReader(const std::string& path)
    : fd_(OpenForReading(path)), blocks_(fd_, path, kBlockSize) {
  line_ = block_.end();
  Advance();
}

LineReader::~LineReader() {
  close(fd_);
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
