#include "linetools/engine/BlockReader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "os/FileError.h"

namespace lineengine {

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
    : fd_(fd), name_(std::move(name)), stop_(stop) {
  Reserve(blockSize);
}

void BlockReader::Reserve(std::size_t capacity) {
  constexpr std::size_t kGroup = 16;
  auto storage = std::make_unique_for_overwrite<char[]>(capacity + 2 * kGroup);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
  char* data = storage.get() + ((kGroup - address % kGroup) % kGroup);
  if (end_ > 0) std::memcpy(data, data_, end_);
  storage_ = std::move(storage);
  data_ = data;
  capacity_ = capacity;
}

std::string_view BlockReader::Next() {
  // Keep what followed the last block at the front.
  if (begin_ > 0) {
    std::memmove(data_, data_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    if (over_) {
      begin_ = end_;
      return std::string_view(data_, end_);
    }
    const std::size_t whole = WholeLinesEnd(data_, end_);
    // A block is handed out once it is full, or when a pipe has nothing more for now, so that
    // lines written slowly are handled as they come.
    if (whole > 0 && (end_ == capacity_ || !Readable())) {
      begin_ = whole;
      return std::string_view(data_, whole);
    }
    if (end_ == capacity_) Reserve(capacity_ * 2);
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
    const ssize_t got = read(fd_, data_ + end_, capacity_ - end_);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw os::FileError::CannotRead(name_, errno);
    }
    if (got == 0) {
      over_ = true;
      return false;
    }
    const void* nul = std::memchr(data_ + end_, '\0', static_cast<std::size_t>(got));
    if (nul != nullptr) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(nul) - data_);
      over_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
  }
}

}  // namespace lineengine
