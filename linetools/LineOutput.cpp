/*
 * Gathers output in a buffer that Flush passes to a replacing file when a path was given, or else
 * to standard output; Commit flushes what is still buffered before it commits the file.
 */
#include "LineOutput.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "FileError.h"

namespace linetools {

LineOutput::LineOutput() {
  buffer_.reserve(kBufferSize);
}

LineOutput::LineOutput(const std::string& path) : file_(std::make_unique<ReplacingFile>(path)) {
  buffer_.reserve(kBufferSize);
}

void LineOutput::Commit() {
  Flush();
  if (file_) file_->Commit();
}

void LineOutput::Flush() {
  if (file_) {
    file_->Write(buffer_.data(), buffer_.size());
  } else {
    const char* data = buffer_.data();
    std::size_t size = buffer_.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; after
    // EINTR it tries again.
    while (size > 0) {
      const ssize_t written = write(STDOUT_FILENO, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        const std::string name = "standard output";
        throw FileError("Cannot write file " + name + ": " + std::strerror(errno), name);
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  buffer_.clear();
}

}  // namespace linetools
