#include "linetools/engine/BlockReader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/FileError.h"

namespace lineengine {

namespace {

// Where a block of whole lines may end within `text`, or 0 when no line there is complete yet.
// A CR at the very end may be the first half of a CR LF, so it ends nothing until more is read.
std::size_t WholeLinesEnd(const char* text, std::size_t size, bool nulSeparated) {
  if (nulSeparated) {
    const void* last = memrchr(text, '\0', size);
    return last == nullptr ? 0
                           : static_cast<std::size_t>(static_cast<const char*>(last) - text) + 1;
  }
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
    : BlockReader(std::make_unique<DescriptorSource>(fd, std::move(name), stop), blockSize, false) {
}

BlockReader::BlockReader(std::unique_ptr<ByteSource> source, std::size_t blockSize,
                         bool nulSeparated)
    : source_(std::move(source)), nulSeparated_(nulSeparated) {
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
    const std::size_t whole = WholeLinesEnd(data_, end_, nulSeparated_);
    // A block is handed out once it is full, or when a pipe has nothing more for now, so that
    // lines written slowly are handled as they come.
    if (whole > 0 && (end_ == capacity_ || !source_->Ready())) {
      begin_ = whole;
      return std::string_view(data_, whole);
    }
    if (end_ == capacity_) Reserve(capacity_ * 2);
    if (!Fill() && end_ == 0) return {};
  }
}

bool BlockReader::Fill() {
  const std::size_t got = source_->Read(data_ + end_, capacity_ - end_);
  if (got == 0) {
    over_ = true;
    return false;
  }
  const void* nul = nulSeparated_ ? nullptr : std::memchr(data_ + end_, '\0', got);
  if (nul != nullptr) {
    const auto before = static_cast<std::size_t>(static_cast<const char*>(nul) - (data_ + end_));
    endingNul_ = readBefore_ + before;
    end_ += before;
    over_ = true;
    return false;
  }
  end_ += got;
  readBefore_ += got;
  return true;
}

void WarnOfLongLines(std::string_view block, bool nulSeparated, const std::string& name,
                     const RunSettings& settings) {
  // Reading, splitting and keeping a line hold it about three times.
  const std::uint64_t longest = settings.memoryLimit / 3;
  if (block.size() <= longest) return;
  const auto check = [&](std::string_view line) {
    if (line.size() > longest)
      settings.Warn(name + ": a line of " + std::to_string(line.size()) +
                    " bytes is held whole, past the memory limit (--memory)");
  };
  if (nulSeparated) {
    ForEachNulLineIn(block, check);
  } else {
    ForEachLineIn(block, check);
  }
}

}  // namespace lineengine
