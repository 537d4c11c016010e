// A stream that writes a file in place of the one at a path, through the line tools' replacing
// file: a regular target is replaced atomically, so a failed save leaves an existing file as it
// was and no partial file behind; symbolic links are followed; devices and pipes are written in
// place.
#pragma once

#include <string>

#include "editor/Stream.h"
#include "os/ReplacingFile.h"

namespace pagewell {

class ReplacingFileStream : public Stream {
 public:
  // Throws std::runtime_error "Cannot create file <path>" when the file cannot be created or an
  // existing one may not be written.
  explicit ReplacingFileStream(const std::string& path);

  // Throws BrowserError naming the file and the cause.
  void Write(const char* data, qsizetype size) override;
  // Puts the written bytes in place of the target; throws BrowserError when they cannot be
  // brought to disk, and then the target stays as it was.
  void Commit();

 private:
  os::ReplacingFile file_;  // without Commit, the target stays as it was
};

}  // namespace pagewell
