// Reading a known number of bytes from a file descriptor, however many calls it takes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include <unistd.h>

#include "os/FileError.h"

namespace os {

// The next `size` bytes of `fd`, from where it stands. Throws FileError naming `name` when a read
// fails or the file ends first.
inline std::string ReadAll(int fd, std::size_t size, const std::string& name) {
  std::string bytes(size, '\0');
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = read(fd, bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw FileError::CannotRead(name, n < 0 ? errno : EIO);
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The `size` bytes of `fd` that start at `offset`, into `into`, leaving the file's position as it
// was, so that threads can read stripes of one descriptor at once. Throws as ReadAll does.
inline void ReadAllAt(int fd, char* into, std::size_t size, off_t offset, const std::string& name) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw FileError::CannotRead(name, n < 0 ? errno : EIO);
    got += static_cast<std::size_t>(n);
  }
}

}  // namespace os
