// Loading a text file into one buffer, counting its lines in one pass and splitting them lazily.
#include "linetools/core/LineList.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "linetools/core/BreakMask.h"
#include "os/FileError.h"

namespace linecore {

namespace {

using os::PageMemory;

// A pipe or device tells nothing of its size; its buffer starts here and doubles.
constexpr std::size_t kStreamBufferStart = std::size_t{1} << 16;

// A load with pauses reads and counts this much between them: a few milliseconds of work.
constexpr std::size_t kPauseStep = std::size_t{4} << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

int OpenToRead(const std::string& path) {
  int fd;
  // Without O_NONBLOCK, opening a named pipe nobody writes to would wait for ever; once open,
  // reads block as usual, and such a pipe reads as empty.
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw os::FileError::CannotOpen(path, errno);
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    throw os::FileError::CannotRead(path, error);
  }
  return fd;
}

// Moves the bytes read so far into a buffer twice as large, or `cap` bytes when that is less.
void Grow(os::PageMemory& buffer, std::size_t used, std::size_t cap) {
  os::PageMemory larger(
      LineList::PaddedSize(std::min(std::max(buffer.Size() * 2, kStreamBufferStart), cap)));
  if (used > 0) std::memcpy(larger.Data(), buffer.Data(), used);
  buffer = std::move(larger);
}

[[noreturn]] void ThrowTooLarge(const std::string& path, std::size_t maxBytes) {
  throw std::length_error("Cannot read file " + path + ": its text is larger than " +
                          std::to_string(maxBytes) + " bytes");
}

// Reads until end of file or a read that brings a NUL byte, which ends the text, so a device
// of endless bytes is not read for ever. A regular file's buffer has one byte more than its
// size, so the read that finds the end is not mistaken for a full buffer and the file is read in
// one go (in pieces with pauses between them, when there are pauses).
std::size_t ReadAll(int fd, os::PageMemory& buffer, const std::string& path,
                    const std::function<void()>& pause, std::size_t maxBytes) {
  // One byte past the limit tells a text that passes it from one that fills it.
  const std::size_t cap = maxBytes == SIZE_MAX ? SIZE_MAX : maxBytes + 1;
  std::size_t used = 0;
  for (;;) {
    if (used == buffer.Size()) {
      if (used >= cap) ThrowTooLarge(path, maxBytes);
      try {
        Grow(buffer, used, cap);
      } catch (const std::bad_alloc&) {
        throw os::FileError::CannotRead(path, ENOMEM);
      }
    }
    // The buffer's padding may pass `cap`; the text may not.
    const std::size_t room = std::min(buffer.Size(), cap) - used;
    const ssize_t got = read(fd, buffer.Data() + used, pause ? std::min(room, kPauseStep) : room);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw os::FileError::CannotRead(path, errno);
    }
    if (got == 0) return used;
    const bool nul = std::memchr(buffer.Data() + used, '\0', static_cast<std::size_t>(got));
    used += static_cast<std::size_t>(got);
    if (nul) return used;
    if (used > maxBytes) ThrowTooLarge(path, maxBytes);
    if (pause) pause();
  }
}

#ifdef __SSE2__

// Only aligned blocks are loaded, all inside the text's padded memory; the bytes they hold
// before `position` or past `end` are masked off or cut at `end`.
const char* FindBreak(const char* position, const char* end) {
  const auto address = reinterpret_cast<std::uintptr_t>(position);
  const char* block = reinterpret_cast<const char*>(address & ~std::uintptr_t{15});
  unsigned mask = BreakMask(block) >> (address & 15);
  if (mask != 0) return std::min(position + __builtin_ctz(mask), end);
  for (block += 16; block < end; block += 16) {
    mask = BreakMask(block);
    if (mask != 0) return std::min(block + __builtin_ctz(mask), end);
  }
  return end;
}

// Counts LF and CR not followed by LF. Byte counters are summed into the total before they
// can wrap at 255.
std::size_t CountBreaks(const char* text, std::size_t size) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  std::size_t total = 0;
  std::size_t i = 0;
  // Each block also reads the byte after it, so the last byte is left to the plain loop.
  while (i + 17 <= size) {
    __m128i counters = _mm_setzero_si128();
    for (int round = 0; round < 255 && i + 17 <= size; ++round, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i following = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
      const __m128i lone_cr =
          _mm_andnot_si128(_mm_cmpeq_epi8(following, lf), _mm_cmpeq_epi8(bytes, cr));
      const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), lone_cr);
      counters = _mm_sub_epi8(counters, breaks);  // a match is -1
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    total += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  for (; i < size; ++i) {
    if (text[i] == '\n') ++total;
    if (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')) ++total;
  }
  return total;
}

#else

const char* FindBreak(const char* position, const char* end) {
  while (position < end && *position != '\r' && *position != '\n') ++position;
  return position;
}

std::size_t CountBreaks(const char* text, std::size_t size) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\n') ++total;
    if (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')) ++total;
  }
  return total;
}

#endif

std::size_t CountLines(const char* text, std::size_t size, const std::function<void()>& pause) {
  if (size == 0) return 0;
  std::size_t breaks = 0;
  if (!pause) {
    breaks = CountBreaks(text, size);
  } else {
    for (std::size_t begin = 0; begin < size;) {
      std::size_t end = std::min(begin + kPauseStep, size);
      // A CR LF split between two pieces would count twice: as a lone CR, then as an LF.
      while (end < size && text[end - 1] == '\r') ++end;
      breaks += CountBreaks(text + begin, end - begin);
      begin = end;
      pause();
    }
  }
  const char last = text[size - 1];
  const bool openLastLine = last != '\r' && last != '\n';
  return breaks + (openLastLine ? 1 : 0);
}

// Where the text ends: at its first NUL byte, or at `size`.
std::size_t TextSize(const char* text, std::size_t size, const std::function<void()>& pause) {
  for (std::size_t begin = 0; begin < size;) {
    const std::size_t piece = pause ? std::min(kPauseStep, size - begin) : size;
    const void* nul = std::memchr(text + begin, '\0', piece);
    if (nul) return static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    begin += piece;
    if (pause) pause();
  }
  return size;
}

}  // namespace

void LineList::Iterator::Advance() {
  if (next_ == nullptr || next_ >= end_) {
    line_ = {};
    atEnd_ = true;
    return;
  }
  const char* lineEnd = FindBreak(next_, end_);
  line_ = std::string_view(next_, static_cast<std::size_t>(lineEnd - next_));
  atEnd_ = false;
  if (lineEnd == end_) {
    next_ = end_;
  } else if (*lineEnd == '\r' && lineEnd + 1 < end_ && lineEnd[1] == '\n') {
    next_ = lineEnd + 2;
  } else {
    next_ = lineEnd + 1;
  }
}

LineList LineList::LoadFromFile(const std::string& path) {
  return LoadFromFile(path, nullptr);
}

LineList LineList::LoadFromFile(const std::string& path, const std::function<void()>& pause) {
  const FileDescriptor file(OpenToRead(path));
  return Load(file.Get(), path, Reading{pause});
}

LineList LineList::LoadFromFile(const std::string& path, std::size_t maxBytes) {
  const FileDescriptor file(OpenToRead(path));
  const std::function<void()> noPause;
  return Load(file.Get(), path, Reading{noPause, maxBytes});
}

LineList LineList::LoadFromDescriptor(int fd, const std::string& name) {
  const std::function<void()> noPause;
  return Load(fd, name, Reading{noPause});
}

LineList LineList::Load(int fd, const std::string& name, const Reading& reading) {
  struct stat info;
  if (fstat(fd, &info) != 0) throw os::FileError::CannotRead(name, errno);
  if (S_ISDIR(info.st_mode)) throw os::FileError::CannotOpen(name, EISDIR);

  os::PageMemory buffer;
  std::optional<std::uint64_t> fileBytes;  // from where reading starts
  if (S_ISREG(info.st_mode)) {
    const off_t start = lseek(fd, 0, SEEK_CUR);
    fileBytes = static_cast<std::uint64_t>(
        info.st_size - std::min<off_t>(std::max<off_t>(start, 0), info.st_size));
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(*fileBytes, reading.maxBytes));
    try {
      buffer = os::PageMemory(PaddedSize(wanted + 1));
    } catch (const std::bad_alloc&) {
      throw os::FileError::CannotRead(name, ENOMEM);
    }
  }
  const std::size_t size = ReadAll(fd, buffer, name, reading.pause, reading.maxBytes);
  LineList list;
  list.Adopt(std::move(buffer), size, reading.pause);
  if (list.size_ < size) {
    std::optional<std::uint64_t> after;
    if (fileBytes) after = *fileBytes - list.size_;
    list.endingNul_ = EndingNul{list.size_, after};
  }
  return list;
}

LineList LineList::FromText(std::string_view text) {
  os::PageMemory buffer(PaddedSize(text.size()));
  if (!text.empty()) std::memcpy(buffer.Data(), text.data(), text.size());
  LineList list;
  list.Adopt(std::move(buffer), text.size());
  return list;
}

void LineList::Adopt(os::PageMemory buffer, std::size_t size, const std::function<void()>& pause) {
  buffer_ = std::move(buffer);
  text_ = buffer_.Data();
  size_ = TextSize(text_, size, pause);
  count_ = CountLines(text_, size_, pause);
  released_ = 0;
}

void LineList::ReleaseBefore(std::string_view line) {
  const std::size_t offset = static_cast<std::size_t>(line.data() - text_);
  // Only whole pages are given back; the page holding `line` is kept and its start is where
  // the next release begins.
  const std::size_t pageStart = offset / os::PageSize() * os::PageSize();
  if (pageStart <= released_) return;
  buffer_.Discard(released_, pageStart - released_);
  released_ = pageStart;
}

}  // namespace linecore
