#include "os/SavingFile.h"

#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include "os/CommitGate.h"
#include "os/Paths.h"

namespace os {

namespace {

constexpr const char* kSavingMark = ".saving-";
constexpr std::size_t kUniqueLength = 6;  // as mkostemp's XXXXXX
// A saving file exists unlocked for a moment between its creation and its lock; one left
// unchanged this long belongs to a writer that is gone.
constexpr std::time_t kAbandonedAfterSeconds = 10;

// The mask can only be read by setting it; the tools create files from one thread only, so
// putting it back at once is safe.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string SavingPrefix(const std::string& folder, const std::string& target) {
  return folder + "/." + NameOf(target) + kSavingMark;
}

std::string RandomSavingName(const std::string& target) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kUniqueLength] = {};
  [[maybe_unused]] const ssize_t got = getrandom(bytes, sizeof bytes, 0);
  std::string name = SavingPrefix(FolderOf(target), target);
  for (const unsigned char byte : bytes) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

int MakeSavingFile(const std::string& target, std::string& path) {
  path = SavingPrefix(FolderOf(target), target) + "XXXXXX";
  const int fd = MakeTrackedTemporary(path);
  if (fd >= 0) flock(fd, LOCK_EX);
  return fd;
}

void RemoveAbandonedSavingFiles(const std::string& target) {
  // Built by appending: GCC 12 warns falsely of overlap on "." + a temporary string.
  std::string prefix = ".";
  prefix += NameOf(target);
  prefix += kSavingMark;
  DIR* folder = opendir(FolderOf(target).c_str());
  if (folder == nullptr) return;
  const int folderFd = dirfd(folder);
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kUniqueLength || !name.starts_with(prefix)) continue;
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        std::time(nullptr) - info.st_mtime >= kAbandonedAfterSeconds &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(folderFd, name.c_str(), 0);
    }
    close(fd);
  }
  closedir(folder);
}

int TakeReplacedAttributes(int fd, const struct stat* replaced) {
  // The owner can only be given away with privilege, the group where we are a member of it;
  // failing both, the file stays ours as a fresh create would make it.
  if (replaced && fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
  }
  // After fchown, which may clear set-user-ID and set-group-ID bits.
  if (fchmod(fd, replaced ? (replaced->st_mode & 07777) : NewFileMode()) != 0) return errno;
  return 0;
}

}  // namespace os
