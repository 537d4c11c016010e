// Saving a line list: lines gathered in a buffer and handed to a replacing file.
#include "linetools/core/LineFileWriter.h"

#include <sys/stat.h>

namespace linecore {

namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::string_view kLineBreak = "\r\n";
}  // namespace

LineFileWriter::LineFileWriter(const std::string& path) : file_(path) {
  buffer_.reserve(kBufferSize);
}

void LineFileWriter::WriteLine(std::string_view line) {
  if (buffer_.size() + line.size() + kLineBreak.size() > kBufferSize) Flush();
  // A line as large as the buffer goes straight to the file: a copy of a line of hundreds of
  // megabytes would double what the save needs.
  if (line.size() >= kBufferSize) {
    file_.Write(line.data(), line.size());
    file_.Write(kLineBreak.data(), kLineBreak.size());
    return;
  }
  buffer_.insert(buffer_.end(), line.begin(), line.end());
  buffer_.insert(buffer_.end(), kLineBreak.begin(), kLineBreak.end());
}

void LineFileWriter::Commit() {
  Flush();
  file_.Commit();
}

void LineFileWriter::Flush() {
  file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace linecore
