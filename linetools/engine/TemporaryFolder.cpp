#include "linetools/engine/TemporaryFolder.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include "os/FileError.h"

namespace lineengine {

TemporaryFolder::TemporaryFolder(const std::string& parent) {
  std::vector<char> pattern(parent.begin(), parent.end());
  const char suffix[] = "/.linetool-XXXXXX";
  pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);
  if (mkdtemp(pattern.data()) == nullptr) {
    throw os::FileError("Cannot create temporary folder in " + parent + ": " + std::strerror(errno),
                        parent);
  }
  path_ = pattern.data();
}

TemporaryFolder::~TemporaryFolder() {
  // Only files are made inside, all by this run.
  if (DIR* folder = opendir(path_.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink(FilePath(name).c_str());
    }
    closedir(folder);
  }
  rmdir(path_.c_str());
}

}  // namespace lineengine
