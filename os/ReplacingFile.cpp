// Replacing a file: a temporary file beside a regular target, renamed over it once its data is
// on disk; devices and pipes are written in place.
#include "os/ReplacingFile.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/FileError.h"
#include "os/Paths.h"
#include "os/WriteAll.h"

namespace os {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP

// The file a chain of symbolic links ends at, which need not exist yet; the links stay links
// because the file is replaced where it really is. Empty when the chain loops or is unreadable.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof target) return {};
    std::string next(target, static_cast<std::size_t>(length));
    current = !next.empty() && next.front() == '/' ? next : FolderOf(current) + "/" + next;
  }
  return {};
}

// New files get the mode a plain create would give them. The mask can only be read by setting
// it; the tools create files from one thread only, so putting it back at once is safe.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int OpenInPlace(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) : path_(path) {
  targetPath_ = FollowLinks(path);
  if (targetPath_.empty()) throw FileError::CannotCreate(path_);

  struct stat target;
  const bool exists = stat(targetPath_.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) throw FileError::CannotCreate(path_);
  if (exists && !S_ISREG(target.st_mode)) {
    fd_ = OpenInPlace(targetPath_);
    if (fd_ < 0) throw FileError::CannotCreate(path_);
    return;
  }
  // Replacing by rename would get past a file the user made read-only; a plain create would not.
  if (exists && access(targetPath_.c_str(), W_OK) != 0) throw FileError::CannotCreate(path_);

  std::string pattern = FolderOf(targetPath_) + "/." + NameOf(targetPath_) + ".XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) throw FileError::CannotCreate(path_);
  tempPath_ = pattern;

  // The owner can only be given away with privilege, the group where we are a member of it;
  // failing both, the file stays ours as a fresh create would make it.
  if (exists && fchown(fd_, target.st_uid, target.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = fchown(fd_, static_cast<uid_t>(-1), target.st_gid);
  }
  // After fchown, which may clear set-user-ID and set-group-ID bits.
  if (fchmod(fd_, exists ? (target.st_mode & 07777) : NewFileMode()) != 0) {
    Abandon();
    throw FileError::CannotCreate(path_);
  }
}

ReplacingFile::~ReplacingFile() {
  if (!committed_) Abandon();
}

void ReplacingFile::Write(const char* data, std::size_t size) {
  if (fd_ < 0) FailWrite(EBADF);
  const int error = WriteAll(fd_, data, size);
  if (error != 0) FailWrite(error);
  // Start writing a replacement out to disk now, so that the sync before the rename finds little
  // left to do. Only a hint: its failures show up at that sync.
  if (!tempPath_.empty()) {
    sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
    written_ += size;
  }
}

void ReplacingFile::Commit() {
  if (fd_ < 0) FailWrite(EBADF);
  if (!tempPath_.empty() && fsync(fd_) != 0) FailWrite(errno);
  // Some file systems report a failed write only when the file is closed.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) FailWrite(errno);
  if (!tempPath_.empty()) {
    if (rename(tempPath_.c_str(), targetPath_.c_str()) != 0) FailWrite(errno);
    tempPath_.clear();
    // The rename itself survives a crash only once the folder is on disk too.
    const int folder = open(FolderOf(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
  }
  committed_ = true;
}

void ReplacingFile::FailWrite(int error) {
  Abandon();
  throw FileError::CannotWrite(path_, error);
}

void ReplacingFile::Abandon() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

}  // namespace os
