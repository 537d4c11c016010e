// Writes a line list to a file: every line followed by CR LF, no byte-order mark. A regular
// target is replaced atomically (temporary file beside it, flushed, renamed over it, its
// permissions kept), so a failed save leaves the old file as it was and no partial file behind.
// A target that is not a regular file (a device, a pipe) is written in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/ReplacingFile.h"

namespace linecore {

class LineFileWriter {
 public:
  // Throws FileError "Cannot create file <path>" when the file cannot be created.
  explicit LineFileWriter(const std::string& path);
  LineFileWriter(const LineFileWriter&) = delete;
  LineFileWriter& operator=(const LineFileWriter&) = delete;

  void WriteLine(std::string_view line);
  // Throws FileError naming the file and the cause when the data cannot be written; without a
  // Commit that succeeds, the target stays as it was.
  void Commit();

 private:
  void Flush();

  os::ReplacingFile file_;
  std::vector<char> buffer_;
};

// True when the path names something that exists and is not a folder.
bool FileExists(const std::string& path);

}  // namespace linecore
