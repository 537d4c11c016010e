// Where a command-line run writes its lines, each followed by CR LF as the windows save them: a
// file replaced atomically, or standard output. Shared by a run's workers one after another.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/ReplacingFile.h"

namespace lineengine {

class LineOutput {
 public:
  // Writes to standard output.
  LineOutput();
  // Replaces the file at `path` on Commit; throws FileError "Cannot create file <path>".
  explicit LineOutput(const std::string& path);
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  void WriteLine(std::string_view line) {
    if (buffer_.size() + line.size() + 2 > kBufferSize) Flush();
    buffer_.insert(buffer_.end(), line.begin(), line.end());
    buffer_.push_back('\r');
    buffer_.push_back('\n');
  }
  // Throws FileError naming the output and the cause; without a Commit that succeeds, a file
  // target stays as it was.
  void Commit();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  void Flush();

  std::unique_ptr<os::ReplacingFile> file_;  // null for standard output
  std::vector<char> buffer_;
};

}  // namespace lineengine
