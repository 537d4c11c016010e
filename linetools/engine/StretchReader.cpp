/*
 * Serves one byte range of a file from a buffer that is refilled with positioned reads; Hold may
 * move or reallocate that buffer, so a pointer from Front is stale after the next Hold.
 */
#include "linetools/engine/StretchReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/FileError.h"

namespace lineengine {

StretchReader::StretchReader(int fd, std::string name, std::uint64_t from, std::uint64_t to,
                             std::size_t bufferBytes)
    : fd_(fd), name_(std::move(name)), at_(from), to_(to), buffer_(bufferBytes) {}

bool StretchReader::Hold(std::size_t size) {
  if (end_ - begin_ >= size) return true;
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  if (buffer_.size() < size) buffer_.resize(size);
  while (end_ < size) {
    // Reads ahead as far as the buffer allows but not past to_. Since the buffer holds at least
    // size bytes here, room is 0 only when the stretch is used up.
    const auto room =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - end_, to_ - at_));
    if (room == 0) return false;
    const ssize_t got = pread(fd_, buffer_.data() + end_, room, static_cast<off_t>(at_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw os::FileError::CannotRead(name_, errno);
    if (got == 0) return false;
    end_ += static_cast<std::size_t>(got);
    at_ += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace lineengine
