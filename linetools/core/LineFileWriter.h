// Writing lines: a buffered line writer that ends every line alike (CR LF as the windows save
// them), and the windows' writer of a line list to a file, replaced as os/ReplacingFile.h states.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "os/ReplacingFile.h"

namespace linecore {

// Where a line writer's bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Throws FileError naming the target and the cause.
  virtual void Write(const char* data, std::size_t size) = 0;
};

// A replacing file as a sink.
class ReplacingFileSink : public ByteSink {
 public:
  explicit ReplacingFileSink(os::ReplacingFile& file) : file_(file) {}
  void Write(const char* data, std::size_t size) override { file_.Write(data, size); }

 private:
  os::ReplacingFile& file_;
};

// Gathers lines, each followed by the line end, and hands them to the sink a large piece at a
// time.
class LineWriter {
 public:
  static constexpr std::string_view kCrLf = "\r\n";

  explicit LineWriter(ByteSink& sink, std::string_view lineEnd = kCrLf);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void WriteLine(std::string_view line) {
    if (used_ + line.size() + lineEnd_.size() > kBufferSize) return WriteAfterFlush(line);
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    std::memcpy(buffer_.get() + used_, lineEnd_.data(), lineEnd_.size());
    used_ += lineEnd_.size();
  }
  void WriteLine(std::string_view head, std::string_view line) {
    if (used_ + head.size() + line.size() + lineEnd_.size() > kBufferSize) {
      Flush();
      sink_.Write(head.data(), head.size());
      return WriteLine(line);
    }
    std::memcpy(buffer_.get() + used_, head.data(), head.size());
    used_ += head.size();
    WriteLine(line);
  }
  // Lines already followed by their ends. A text of a large share of the buffer goes straight to
  // the sink, as copying it costs more than the write it would spare.
  void WriteEndedLines(std::string_view text) {
    if (text.size() >= kBufferSize / 4) {
      Flush();
      sink_.Write(text.data(), text.size());
      return;
    }
    if (used_ + text.size() > kBufferSize) Flush();
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  // Hands what is gathered to the sink.
  void Flush();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  void WriteAfterFlush(std::string_view line);

  ByteSink& sink_;
  std::string lineEnd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

class LineFileWriter {
 public:
  // Throws FileError "Cannot create file <path>" when the file cannot be created.
  explicit LineFileWriter(const std::string& path);
  LineFileWriter(const LineFileWriter&) = delete;
  LineFileWriter& operator=(const LineFileWriter&) = delete;

  void WriteLine(std::string_view line) { lines_.WriteLine(line); }
  // Throws FileError naming the file and the cause when the data cannot be written; without a
  // Commit that succeeds, the target stays as it was.
  void Commit();

 private:
  os::ReplacingFile file_;
  ReplacingFileSink sink_{file_};
  LineWriter lines_{sink_};
};

// True when the path names something that exists and is not a folder.
bool FileExists(const std::string& path);

}  // namespace linecore
