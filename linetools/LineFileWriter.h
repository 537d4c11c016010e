// Writes a line list to a file: every line followed by CR LF, no byte-order mark. A regular
// target is replaced atomically (temporary file beside it, flushed, renamed over it, its
// permissions kept), so a failed save leaves the old file as it was and no partial file behind.
// A target that is not a regular file (a device, a pipe) is written in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linetools {

class LineFileWriter {
 public:
  // Throws FileError "Cannot create file <path>" when the file cannot be created.
  explicit LineFileWriter(const std::string& path);
  ~LineFileWriter();  // without Commit, the target stays as it was
  LineFileWriter(const LineFileWriter&) = delete;
  LineFileWriter& operator=(const LineFileWriter&) = delete;

  void WriteLine(std::string_view line);
  // Throws FileError naming the file and the cause when the data cannot be written.
  void Commit();

 private:
  void Flush();
  [[noreturn]] void FailWrite(int error);
  void Abandon() noexcept;

  std::string path_;        // what the user chose
  std::string targetPath_;  // the file it names, symbolic links followed
  std::string tempPath_;    // empty when writing in place
  int fd_ = -1;
  std::vector<char> buffer_;
  bool committed_ = false;
};

// True when the path names something that exists and is not a folder.
bool FileExists(const std::string& path);

}  // namespace linetools
