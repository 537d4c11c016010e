// The page's file as a Stream: an os::ReplacingFile, whose contract (os/ReplacingFile.h) every
// save keeps, behind the editor's stream interface.
#pragma once

#include <string>

#include "editor/Stream.h"
#include "os/ReplacingFile.h"

namespace pagewell {

class ReplacingFileStream : public Stream {
 public:
  // Throws std::runtime_error "Cannot create file <path>" when the replacing file refuses the path.
  explicit ReplacingFileStream(const std::string& path);

  // Throws BrowserError naming the file and the cause.
  void Write(const char* data, qsizetype size) override;
  // Puts the written bytes in place of the target; throws BrowserError naming the file and the
  // cause.
  void Commit();

 private:
  os::ReplacingFile file_;
};

}  // namespace pagewell
