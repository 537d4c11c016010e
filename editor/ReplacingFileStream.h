// A stream that writes a file in place of the one at a path. A regular target is replaced
// atomically (temporary file beside it, flushed, renamed over it, its permissions kept), so a
// failed save leaves an existing file as it was and no partial file behind; symbolic links are
// followed; a target that is not a regular file (a device, a pipe) is written in place.
#pragma once

#include <string>

#include "Stream.h"

namespace pagewell {

class ReplacingFileStream : public Stream {
 public:
  // Throws std::runtime_error "Cannot create file <path>" when the file cannot be created or an
  // existing one may not be written.
  explicit ReplacingFileStream(const std::string& path);
  ~ReplacingFileStream() override;  // without Commit, the target stays as it was
  ReplacingFileStream(const ReplacingFileStream&) = delete;
  ReplacingFileStream& operator=(const ReplacingFileStream&) = delete;

  // Throws BrowserError naming the file and the cause.
  void Write(const char* data, qsizetype size) override;
  // Puts the written bytes in place of the target; throws BrowserError when they cannot be
  // brought to disk, and then the target stays as it was.
  void Commit();

 private:
  [[noreturn]] void FailWrite(int error);
  void Abandon() noexcept;

  std::string path_;        // what the user chose
  std::string targetPath_;  // the file it names, symbolic links followed
  std::string tempPath_;    // empty when writing in place
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace pagewell
