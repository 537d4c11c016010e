#include "linetools/engine/TemporaryFolder.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "os/FileError.h"

namespace lineengine {

namespace {

[[noreturn]] void CannotCreateIn(const std::string& parent, int error) {
  throw os::FileError("Cannot create temporary file in " + parent + ": " + std::strerror(error),
                      parent);
}

// Errors that say the file system has no unnamed files, rather than that none can be made.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& parent) : path_(parent) {
  do {
    folder_ = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (folder_ < 0 && errno == EINTR);
  if (folder_ < 0) CannotCreateIn(parent, errno);
}

TemporaryFolder::~TemporaryFolder() {
  close(folder_);
}

int TemporaryFolder::NewFile() const {
  int fd;
  do {
    fd = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  if (!NoUnnamedFiles(errno)) CannotCreateIn(path_, errno);
  // The name lives for the two calls between mkostemp and unlink only.
  std::vector<char> pattern(path_.begin(), path_.end());
  const char suffix[] = "/.linetool-XXXXXX";
  pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) CannotCreateIn(path_, errno);
  unlink(pattern.data());
  return fd;
}

}  // namespace lineengine
