// A file written in place of the one at a path. Its contract, stated here only:
// - A regular file, or one that does not exist yet, is replaced atomically: the bytes go to a
//   temporary file beside it, which Commit syncs and renames over it. The replacement keeps the
//   old file's permissions and, where the writer may give it away, its owner (set-user-ID and
//   set-group-ID bits survive only a privileged writer, as with any write); a new file gets what a
//   plain create would give it.
// - Symbolic links, chains of them included, are followed and stay links; the file they end at is
//   replaced, or created.
// - A device or a pipe is written in place.
// - A folder, a missing folder, a loop of links, a file the writer may not write and a folder it
//   may not create the temporary file in are refused before anything is written.
// - A failed write, sync or rename, or dropping the file without Commit, leaves the target as it
//   was and no temporary file behind.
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
