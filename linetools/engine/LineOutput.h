// Where a command-line run writes its lines, each followed by CR LF as the windows save them or
// by the ending asked for: a file, replaced as os/ReplacingFile.h states and compressed when its
// name ends in .gz or .zst, or standard output. Shared by a run's workers one after another.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linetools/core/LineFileWriter.h"
#include "linetools/engine/Compressor.h"
#include "os/ReplacingFile.h"

namespace lineengine {

class LineOutput {
 public:
  // Writes to standard output.
  LineOutput() : LineOutput(std::nullopt) {}
  // Replaces the file at `path` on Commit, or writes to standard output when there is none;
  // throws FileError "Cannot create file <path>". A target whose folder is locked gathers its
  // bytes in `stagingFolder`, as os/ReplacingFile.h states, when one is given.
  explicit LineOutput(const std::optional<std::string>& path,
                      std::string_view lineEnd = linecore::LineWriter::kCrLf,
                      const std::string& stagingFolder = {});
  // Writes to the open file `fd` where it stands, compressed as a file named `namedAs` is: one
  // piece of an output that others write the rest of.
  LineOutput(int fd, const std::string& namedAs, std::string_view lineEnd);
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  void WriteLine(std::string_view line) { lines_->WriteLine(line); }
  // A line made of two pieces, such as a count and the line it counts.
  void WriteLine(std::string_view head, std::string_view line) { lines_->WriteLine(head, line); }
  // Lines already followed by LineEnd().
  void WriteEndedLines(std::string_view text) { lines_->WriteEndedLines(text); }
  // What each line is ended with.
  std::string_view LineEnd() const { return lineEnd_; }
  // Throws FileError naming the output and the cause; without a Commit that succeeds, a file
  // target stays as it was.
  void Commit();
  // The file is written in place at Commit, not replaced atomically.
  bool Staged() const { return file_ && file_->Staged(); }
  // What a run says on standard error of an output at `path` that is Staged().
  static std::string StagedNotice(const std::string& path);

 private:
  void OpenFile(const std::string& path, const std::string& stagingFolder,
                const std::string& namedAs, std::string_view lineEnd);

  class StandardOutput : public linecore::ByteSink {
   public:
    void Write(const char* data, std::size_t size) override;
  };

  std::string lineEnd_;
  std::unique_ptr<os::ReplacingFile> file_;  // null for standard output
  std::optional<linecore::ReplacingFileSink> fileSink_;
  StandardOutput standardOutput_;
  std::unique_ptr<Compressor> compressor_;
  std::optional<linecore::LineWriter> lines_;
};

}  // namespace lineengine
