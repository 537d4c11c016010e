/*
 * Stacks a line writer on an optional compressor on a replaced file, or puts the writer straight
 * on standard output, and commits by draining that stack from the top down.
 */
#include "linetools/engine/LineOutput.h"

#include <unistd.h>

#include "os/FileError.h"
#include "os/WriteAll.h"

namespace lineengine {

LineOutput::LineOutput(const std::optional<std::string>& path, std::string_view lineEnd,
                       const std::string& stagingFolder)
    : lineEnd_(lineEnd) {
  if (!path) {
    lines_.emplace(standardOutput_, lineEnd);
    return;
  }
  OpenFile(*path, stagingFolder, *path, lineEnd);
}

LineOutput::LineOutput(int fd, const std::string& namedAs, std::string_view lineEnd) {
  // The /proc path reopens the descriptor's file by name, and since it has no ending such as .gz,
  // namedAs picks the compression.
  OpenFile("/proc/self/fd/" + std::to_string(fd), {}, namedAs, lineEnd);
}

void LineOutput::OpenFile(const std::string& path, const std::string& stagingFolder,
                          const std::string& namedAs, std::string_view lineEnd) {
  file_ = std::make_unique<os::ReplacingFile>(path, stagingFolder);
  fileSink_.emplace(*file_);
  compressor_ = CompressorFor(namedAs, *fileSink_);
  if (compressor_) {
    lines_.emplace(*compressor_, lineEnd);
  } else {
    lines_.emplace(*fileSink_, lineEnd);
  }
}

void LineOutput::Commit() {
  // Lines still buffered must reach the compressor before it finishes, and its last bytes the file
  // before that is committed; standard output needs only the flush.
  lines_->Flush();
  if (compressor_) compressor_->Finish();
  if (file_) file_->Commit();
}

std::string LineOutput::StagedNotice(const std::string& path) {
  return "linetool: " + path +
         " is not replaced atomically since its folder cannot be written; it is written in place "
         "once the result is whole\n";
}

void LineOutput::StandardOutput::Write(const char* data, std::size_t size) {
  const int error = os::WriteAll(STDOUT_FILENO, data, size);
  if (error != 0) throw os::FileError::CannotWrite("standard output", error);
}

}  // namespace lineengine
