#include "linetools/engine/LineOutput.h"

#include <unistd.h>

#include "os/FileError.h"
#include "os/WriteAll.h"

namespace lineengine {

LineOutput::LineOutput() : lines_(standardOutput_) {}

LineOutput::LineOutput(const std::string& path)
    : file_(std::make_unique<os::ReplacingFile>(path)),
      fileSink_(std::in_place, *file_),
      lines_(*fileSink_) {}

void LineOutput::Commit() {
  lines_.Flush();
  if (file_) file_->Commit();
}

void LineOutput::StandardOutput::Write(const char* data, std::size_t size) {
  const int error = os::WriteAll(STDOUT_FILENO, data, size);
  if (error != 0) throw os::FileError::CannotWrite("standard output", error);
}

}  // namespace lineengine
