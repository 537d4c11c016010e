// Replacing a file: a temporary file in the target's folder, nameless where the file system
// allows, put in place once its data is on disk; descriptors, devices and pipes are written in
// place, and a target in a locked folder from a staged copy.
#include "os/ReplacingFile.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/CommitGate.h"
#include "os/FileError.h"
#include "os/Paths.h"
#include "os/SavingFile.h"
#include "os/WriteAll.h"
#include "os/WriteTarget.h"

namespace os {

namespace {

constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;

// Unnamed files can be linked in only through /proc, since linking by descriptor needs a
// privilege.
bool UnnamedFilesLinkable() {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

int OpenInPlace(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Gives an unnamed file a hidden name beside the target, then renames it over the target; 0 or
// the errno value of the failure.
int LinkOver(int fd, const std::string& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string hidden = RandomSavingName(target);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (rename(hidden.c_str(), target.c_str()) == 0) return 0;
    const int error = errno;
    unlink(hidden.c_str());
    return error;
  }
  return EEXIST;
}

// 0 once the target holds exactly the staged bytes and they are on disk, else the errno value.
int CopyStaged(int staged, int target) {
  std::vector<char> buffer(kCopyBuffer);
  off_t at = 0;
  if (lseek(target, 0, SEEK_SET) != 0) return errno;
  for (;;) {
    const ssize_t got = pread(staged, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    if (const int error = WriteAll(target, buffer.data(), static_cast<std::size_t>(got)))
      return error;
    at += got;
  }
  if (ftruncate(target, at) != 0 || fsync(target) != 0) return errno;
  return 0;
}

void SyncFolderOf(const std::string& path) {
  // A rename survives a crash only once the folder is on disk too.
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, const std::string& stagingFolder)
    : path_(path) {
  const WriteTarget target = ResolveWriteTarget(path);
  if (target.descriptor >= 0) {
    way_ = Way::kDescriptor;
    fd_ = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) throw FileError::CannotCreate(path_, errno);
    return;
  }
  targetPath_ = target.path;
  if (targetPath_.empty()) throw FileError::CannotCreate(path_, ELOOP);

  struct stat existing;
  const bool exists = stat(targetPath_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw FileError::CannotCreate(path_, EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) {
    fd_ = OpenInPlace(targetPath_);
    if (fd_ < 0) throw FileError::CannotCreate(path_, errno);
    return;
  }
  // Replacing by rename would get past a file the user made read-only; a plain create would not.
  if (exists && access(targetPath_.c_str(), W_OK) != 0) throw FileError::CannotCreate(path_, errno);

  RemoveAbandonedSavingFiles(targetPath_);
  if (const int error = OpenTemporary(); error != 0) {
    if ((error == EACCES || error == EPERM) && exists && !stagingFolder.empty()) {
      OpenStaged(stagingFolder);
      return;
    }
    throw FileError::CannotCreate(path_, error);
  }
  // Tells a later save that this writer is alive; on the file, so a name linked to it has it too.
  if (way_ == Way::kUnnamed) flock(fd_, LOCK_EX);
  if (const int error = TakeReplacedAttributes(fd_, exists ? &existing : nullptr)) {
    Abandon();
    throw FileError::CannotCreate(path_, error);
  }
}

// 0 or the errno value of the failure.
int ReplacingFile::OpenTemporary() {
  if (UnnamedFilesLinkable()) {
    fd_ = open(FolderOf(targetPath_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      way_ = Way::kUnnamed;
      return 0;
    }
    // The file systems without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  fd_ = MakeSavingFile(targetPath_, tempPath_);
  if (fd_ < 0) {
    const int error = errno;
    tempPath_.clear();
    return error;
  }
  way_ = Way::kNamed;
  return 0;
}

void ReplacingFile::OpenStaged(const std::string& stagingFolder) {
  targetFd_ = OpenInPlace(targetPath_);
  if (targetFd_ < 0) throw FileError::CannotCreate(path_, errno);
  fd_ = open(stagingFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // Never put anywhere, so it needs no name beyond the moment of its creation.
    std::string pattern = SavingPrefix(stagingFolder, targetPath_) + "XXXXXX";
    fd_ = MakeTrackedTemporary(pattern);
    if (fd_ >= 0) {
      unlink(pattern.c_str());
      ForgetTemporary(pattern);
    }
  }
  if (fd_ < 0) {
    const int error = errno;
    Abandon();
    throw FileError::CannotCreate(path_, error);
  }
  way_ = Way::kStaged;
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
  if (way_ == Way::kUnnamed || way_ == Way::kNamed) {
    sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
    written_ += size;
  }
}

void ReplacingFile::Commit() {
  if (fd_ < 0) FailWrite(EBADF);
  if ((way_ == Way::kUnnamed || way_ == Way::kNamed) && fsync(fd_) != 0) FailWrite(errno);
  PutInPlace();
  committed_ = true;
}

void ReplacingFile::PutInPlace() {
  switch (way_) {
    case Way::kDescriptor:
    case Way::kInPlace: {
      // Some file systems report a failed write only when the file is closed.
      const int fd = fd_;
      fd_ = -1;
      if (close(fd) != 0 && errno != EINTR) FailWrite(errno);
      break;
    }
    case Way::kUnnamed: {
      {
        const auto gate = EnterCommitGate();
        if (const int error = LinkOver(fd_, targetPath_)) FailWrite(error);
      }
      close(fd_);
      fd_ = -1;
      SyncFolderOf(targetPath_);
      break;
    }
    case Way::kNamed: {
      // The lock stays with the copy until the rename, so no later save takes the file for one
      // left behind.
      const int lockHolder = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
      const int fd = fd_;
      fd_ = lockHolder;
      if (close(fd) != 0 && errno != EINTR) FailWrite(errno);
      {
        const auto gate = EnterCommitGate();
        if (rename(tempPath_.c_str(), targetPath_.c_str()) != 0) FailWrite(errno);
        ForgetTemporary(tempPath_);
      }
      tempPath_.clear();
      Abandon();
      SyncFolderOf(targetPath_);
      break;
    }
    case Way::kStaged: {
      const auto gate = EnterCommitGate();
      if (const int error = CopyStaged(fd_, targetFd_)) FailWrite(error);
      close(targetFd_);
      targetFd_ = -1;
      close(fd_);
      fd_ = -1;
      break;
    }
  }
}

void ReplacingFile::FailWrite(int error) {
  Abandon();
  throw FileError::CannotWrite(path_, error);
}

void ReplacingFile::Abandon() noexcept {
  for (int* fd : {&fd_, &targetFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    ForgetTemporary(tempPath_);
  }
  tempPath_.clear();
}

}  // namespace os
