// Growth doubles the block so a large page costs few copies, like a global memory stream.
#include "editor/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace pagewell {

MemoryStream::MemoryStream(qsizetype initialSize) : block_(initialSize, '\0') {}

void MemoryStream::Write(const char* data, qsizetype size) {
  const qsizetype end = position_ + size;
  if (end > block_.size()) block_.resize(std::max(end, block_.size() * 2), '\0');
  std::memcpy(block_.data() + position_, data, size_t(size));
  position_ = end;
}

QByteArray MemoryStream::TextUpToZero() const {
  const void* zero = std::memchr(block_.constData(), '\0', size_t(position_));
  return block_.left(zero ? static_cast<const char*>(zero) - block_.constData() : position_);
}

}  // namespace pagewell
