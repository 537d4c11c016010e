// Where a path to be written leads once its symbolic links are followed: a file, which need not
// exist yet, or one of this process's open descriptors.
#pragma once

#include <string>

namespace os {

struct WriteTarget {
  // The file a chain of links ends at; empty when the chain loops or cannot be read.
  std::string path;
  // The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N names, or -1.
  int descriptor = -1;
};

WriteTarget ResolveWriteTarget(const std::string& path);

}  // namespace os
