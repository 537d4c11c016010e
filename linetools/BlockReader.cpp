#include "BlockReader.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "FileError.h"

namespace linetools {

namespace {

// How long a wait on a pipe lasts before the stop flag is looked at again.
constexpr int kStopCheckMilliseconds = 100;

// Where a block of whole lines may end within `text`, or 0 when no line there is complete yet.
// A CR at the very end may be the first half of a CR LF, so it ends nothing until more is read.
std::size_t WholeLinesEnd(const char* text, std::size_t size) {
  std::size_t i = size;
  while (i > 0) {
    const char c = text[i - 1];
    if (c == '\n') return i;
    if (c == '\r' && i < size) return i;
    --i;
  }
  return 0;
}

}  // namespace

BlockReader::BlockReader(int fd, std::string name, std::size_t blockSize, const StopFlag* stop)
    : fd_(fd), name_(std::move(name)), stop_(stop), buffer_(blockSize) {}

std::string_view BlockReader::Next() {
  // Keep what followed the last block at the front.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    if (over_) {
      begin_ = end_;
      return std::string_view(buffer_.data(), end_);
    }
    const std::size_t whole = WholeLinesEnd(buffer_.data(), end_);
    // A block is handed out once it is full, or when a pipe has nothing more for now, so that
    // lines written slowly are handled as they come.
    if (whole > 0 && (end_ == buffer_.size() || !Readable())) {
      begin_ = whole;
      return std::string_view(buffer_.data(), whole);
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    if (!Fill() && end_ == 0) return {};
  }
}

bool BlockReader::Readable() const {
  pollfd wait{fd_, POLLIN, 0};
  return poll(&wait, 1, 0) != 0;
}

bool BlockReader::Fill() {
  for (;;) {
    if (stop_) stop_->ThrowIfRaised();
    pollfd wait{fd_, POLLIN, 0};
    const int ready = poll(&wait, 1, kStopCheckMilliseconds);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw FileError("Cannot read file " + name_ + ": " + std::strerror(errno), name_);
    }
    if (got == 0) {
      over_ = true;
      return false;
    }
    const void* nul = std::memchr(buffer_.data() + end_, '\0', static_cast<std::size_t>(got));
    if (nul != nullptr) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.data());
      over_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
  }
}

}  // namespace linetools
