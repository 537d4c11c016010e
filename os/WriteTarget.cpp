// Following a path's symbolic links, stopping at the entries of the process's descriptor folder,
// whose links name the open file and not a path that could be opened again as the same stream.
#include "os/WriteTarget.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "os/Paths.h"

namespace os {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// /proc/self/fd and /dev/fd resolve to /proc/<our pid>/fd, /proc/thread-self/fd to a task's.
bool IsOwnDescriptorFolder(const std::string& folder) {
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real) == nullptr) return false;
  const std::string path = real;
  const std::string own = "/proc/" + std::to_string(getpid());
  if (path == own + "/fd") return true;
  const std::string tasks = own + "/task/";
  if (!path.starts_with(tasks) || !path.ends_with("/fd")) return false;
  return AllDigits(path.substr(tasks.size(), path.size() - tasks.size() - 3));
}

int DescriptorAt(const std::string& path) {
  const std::string name = NameOf(path);
  if (!AllDigits(name) || !IsOwnDescriptorFolder(FolderOf(path))) return -1;
  return std::atoi(name.c_str());
}

}  // namespace

WriteTarget ResolveWriteTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (const int descriptor = DescriptorAt(current); descriptor >= 0) return {current, descriptor};
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {current, -1};
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof target) return {};
    std::string next(target, static_cast<std::size_t>(length));
    current = !next.empty() && next.front() == '/' ? next : FolderOf(current) + "/" + next;
  }
  return {};
}

}  // namespace os
