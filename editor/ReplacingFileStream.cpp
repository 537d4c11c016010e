// Nothing is buffered: the page arrives in one write, and a write that fails must fail the save
// that made it.
#include "ReplacingFileStream.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BrowserError.h"

namespace pagewell {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
// it; files are created from the GUI thread only, so putting it back at once is safe.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

[[noreturn]] void CannotCreate(const std::string& path) {
  throw std::runtime_error("Cannot create file " + path);
}

}  // namespace

ReplacingFileStream::ReplacingFileStream(const std::string& path) : path_(path) {
  targetPath_ = FollowLinks(path);
  if (targetPath_.empty()) CannotCreate(path_);

  struct stat target;
  const bool exists = stat(targetPath_.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) CannotCreate(path_);
  if (exists && !S_ISREG(target.st_mode)) {
    do {
      fd_ = open(targetPath_.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) CannotCreate(path_);
    return;
  }
  // Replacing by rename would get past a file the user made read-only; a plain create would not.
  if (exists && access(targetPath_.c_str(), W_OK) != 0) CannotCreate(path_);

  std::string pattern = FolderOf(targetPath_) + "/." + NameOf(targetPath_) + ".XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) CannotCreate(path_);
  tempPath_ = pattern;

  // The owner can only be given away with privilege, the group where we are a member of it;
  // failing both, the file stays ours as a fresh create would make it.
  if (exists && fchown(fd_, target.st_uid, target.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = fchown(fd_, static_cast<uid_t>(-1), target.st_gid);
  }
  // After fchown, which may clear set-user-ID and set-group-ID bits.
  if (fchmod(fd_, exists ? (target.st_mode & 07777) : NewFileMode()) != 0) {
    Abandon();
    CannotCreate(path_);
  }
}

ReplacingFileStream::~ReplacingFileStream() {
  if (!committed_) Abandon();
}

void ReplacingFileStream::Write(const char* data, qsizetype size) {
  if (fd_ < 0) FailWrite(EBADF);
  auto left = static_cast<std::size_t>(size);
  while (left > 0) {
    const ssize_t written = write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      FailWrite(errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void ReplacingFileStream::Commit() {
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

void ReplacingFileStream::FailWrite(int error) {
  Abandon();
  throw BrowserError(
      QStringLiteral("Cannot write file %1: %2")
          .arg(QString::fromLocal8Bit(path_), QString::fromLocal8Bit(std::strerror(error))));
}

void ReplacingFileStream::Abandon() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

}  // namespace pagewell
