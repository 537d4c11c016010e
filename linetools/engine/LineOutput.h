// Where a command-line run writes its lines, each followed by CR LF as the windows save them: a
// file, replaced as os/ReplacingFile.h states, or standard output. Shared by a run's workers one
// after another.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linetools/core/LineFileWriter.h"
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

  void WriteLine(std::string_view line) { lines_.WriteLine(line); }
  // Throws FileError naming the output and the cause; without a Commit that succeeds, a file
  // target stays as it was.
  void Commit();

 private:
  class StandardOutput : public linecore::ByteSink {
   public:
    void Write(const char* data, std::size_t size) override;
  };

  std::unique_ptr<os::ReplacingFile> file_;  // null for standard output
  std::optional<linecore::ReplacingFileSink> fileSink_;
  StandardOutput standardOutput_;
  linecore::LineWriter lines_;
};

}  // namespace lineengine
