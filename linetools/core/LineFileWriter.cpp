// Buffered line writing, and saving a line list through it to a replacing file.
#include "linetools/core/LineFileWriter.h"

#include <sys/stat.h>

namespace linecore {

LineWriter::LineWriter(ByteSink& sink, std::string_view lineEnd)
    : sink_(sink),
      lineEnd_(lineEnd),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

void LineWriter::WriteAfterFlush(std::string_view line) {
  Flush();
  // A line as large as the buffer goes straight to the sink: a copy of a line of hundreds of
  // megabytes would double what the save needs.
  if (line.size() + lineEnd_.size() > kBufferSize) {
    sink_.Write(line.data(), line.size());
    sink_.Write(lineEnd_.data(), lineEnd_.size());
    return;
  }
  WriteLine(line);
}

void LineWriter::Flush() {
  if (used_ == 0) return;
  sink_.Write(buffer_.get(), used_);
  used_ = 0;
}

LineFileWriter::LineFileWriter(const std::string& path) : file_(path) {}

void LineFileWriter::Commit() {
  lines_.Flush();
  file_.Commit();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace linecore
