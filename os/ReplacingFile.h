// A file written in place of the one at a path. A regular target is replaced atomically
// (temporary file beside it, synced, renamed over it, its permissions and owner kept), so a
// failed save leaves an existing file as it was and no partial file behind; symbolic links are
// followed; a target that is not a regular file (a device, a pipe) is written in place.
#pragma once

#include <cstddef>
#include <string>

namespace os {

class ReplacingFile {
 public:
  // Throws FileError "Cannot create file <path>" when the file cannot be created or an
  // existing one may not be written.
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();  // without Commit, the target stays as it was
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Throws FileError "Cannot write file <path>: <cause>"; the target then stays as it was.
  void Write(const char* data, std::size_t size);
  // Puts the written bytes in place of the target; throws as Write does.
  void Commit();

 private:
  [[noreturn]] void FailWrite(int error);
  void Abandon() noexcept;

  std::string path_;        // what the user chose
  std::string targetPath_;  // the file it names, symbolic links followed
  std::string tempPath_;    // empty when writing in place
  int fd_ = -1;
  std::size_t written_ = 0;
  bool committed_ = false;
};

}  // namespace os
