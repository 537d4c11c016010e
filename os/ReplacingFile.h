// A file written in place of the one at a path. Its contract, stated here only:
// - A regular file, or one that does not exist yet, is replaced atomically: the bytes go to a
//   temporary file in its folder, which Commit syncs and renames over it. Where the file system
//   allows it the temporary file has no name until Commit links it in, so a process killed before
//   leaves nothing behind; elsewhere it is a hidden ".<name>.saving-XXXXXX", locked while its
//   writer lives, and a later save to the same target removes such files that are unlocked and
//   unchanged for a while.
// - The replacement keeps the old file's permissions and, where the writer may give it away, its
//   owner (set-user-ID and set-group-ID bits survive only a privileged writer, as with any write);
//   a new file gets what a plain create would give it.
// - Symbolic links, chains of them included, are followed and stay links; the file they end at is
//   replaced, or created.
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N (or links to them) are written
//   through the process's open descriptor, as standard output is: nothing is opened again,
//   truncated or renamed, and the bytes go where the descriptor stands.
// - A device or a pipe is written in place.
// - A writable file in a folder the writer may not create files in is refused, unless a staging
//   folder is given: the bytes then gather in a nameless file there, and Commit writes them into
//   the target in place. That is not atomic: a failure during it leaves the target part written.
// - A folder, a missing folder, a loop of links and a file the writer may not write are refused
//   before anything is written, as is a folder it may not create the temporary file in (but see
//   the staging folder above).
// - A failed write, sync or rename, or dropping the file without Commit, leaves the target as it
//   was and no temporary file behind.
// - Commit puts the file in place (link, rename or in-place write) inside os/CommitGate.h's gate,
//   and a named temporary file is known to it: once a program that ends itself on a signal has
//   that signal, no Commit puts its file in place, and ending the process leaves the target either
//   replaced or as it was, with nothing beside it.
#pragma once

#include <cstddef>
#include <string>

namespace os {

class ReplacingFile {
 public:
  // Throws FileError "Cannot create file <path>" with its cause when the file cannot be created
  // or an existing one may not be written.
  explicit ReplacingFile(const std::string& path, const std::string& stagingFolder = {});
  ~ReplacingFile();  // without Commit, the target stays as it was
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Throws FileError "Cannot write file <path>: <cause>"; the target then stays as it was.
  void Write(const char* data, std::size_t size);
  // Puts the written bytes in place of the target; throws as Write does.
  void Commit();
  // The target is written in place at Commit, not replaced atomically: its folder is locked.
  bool Staged() const { return way_ == Way::kStaged; }

 private:
  enum class Way { kDescriptor, kInPlace, kUnnamed, kNamed, kStaged };

  int OpenTemporary();
  void OpenStaged(const std::string& stagingFolder);
  void PutInPlace();
  [[noreturn]] void FailWrite(int error);
  void Abandon() noexcept;

  std::string path_;        // what the user chose
  std::string targetPath_;  // the file it names, symbolic links followed
  std::string tempPath_;    // the named temporary file, while there is one
  Way way_ = Way::kInPlace;
  int fd_ = -1;        // where Write puts the bytes
  int targetFd_ = -1;  // a staged target, written at Commit
  std::size_t written_ = 0;
  bool committed_ = false;
};

}  // namespace os
