// Writing a whole buffer to a file descriptor, however many calls it takes.
#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace os {

// 0 once every byte is written, else the errno value of the failure.
inline int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace os
