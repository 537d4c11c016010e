#include "linetools/engine/LineOutput.h"

#include <cerrno>

#include <unistd.h>

#include "os/FileError.h"
#include "os/WriteAll.h"

namespace lineengine {

LineOutput::LineOutput() {
  buffer_.reserve(kBufferSize);
}

LineOutput::LineOutput(const std::string& path) : file_(std::make_unique<os::ReplacingFile>(path)) {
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
    const int error = os::WriteAll(STDOUT_FILENO, buffer_.data(), buffer_.size());
    if (error != 0) throw os::FileError::CannotWrite("standard output", error);
  }
  buffer_.clear();
}

}  // namespace lineengine
