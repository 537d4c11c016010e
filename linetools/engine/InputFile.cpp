/*
 * Opens the input and settles its kind, remaining size and compression once, in the constructor,
 * so that the accessors and BlockSize need no further system calls. Only a descriptor opened here
 * is closed.
 */
#include "linetools/engine/InputFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "linetools/engine/ByteSource.h"
#include "os/FileError.h"

namespace lineengine {

InputFile::InputFile(const std::string& path) {
  if (IsStandardInput(path)) {
    fd_ = STDIN_FILENO;
    name_ = "standard input";
  } else {
    name_ = path;
    do {
      fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw os::FileError::CannotOpen(path, errno);
    owned_ = true;
    // Non-blocking mode served the open alone; later reads must wait for a pipe's data.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    // A failed fstat leaves the zeroed mode, which is no folder, so errno is reported. It is saved
    // before close can change it.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    if (owned_) close(fd_);
    throw os::FileError::CannotOpen(name_, error);
  }
  regular_ = S_ISREG(info.st_mode);
  if (regular_) {
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    // Standard input may already be partly read: at position 30 of 100 bytes, 70 remain.
    size_ = static_cast<std::uint64_t>(info.st_size - (position > 0 ? position : 0));
    unsigned char head[8] = {};
    const ssize_t got = pread(fd_, head, sizeof head, position > 0 ? position : 0);
    compressed_ =
        CompressionOf(head, got > 0 ? static_cast<std::size_t>(got) : 0) != Compression::None;
  }
}

std::size_t InputFile::BlockSize() const {
  constexpr std::size_t kLargest = std::size_t{4} << 20;
  constexpr std::size_t kSmallest = std::size_t{64} << 10;
  return regular_
             ? static_cast<std::size_t>(std::clamp<std::uint64_t>(size_ + 1, kSmallest, kLargest))
             : kLargest;
}

InputFile::~InputFile() {
  if (owned_) close(fd_);
}

}  // namespace lineengine
