// An input of the command-line runs: a named file, or standard input for "-". Opening follows
// the line tools' rules: a folder cannot be opened, and a named pipe is opened without waiting
// for a writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lineengine {

class InputFile {
 public:
  // Throws FileError "Cannot open file <path>".
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  static bool IsStandardInput(const std::string& path) { return path == "-"; }

  int Descriptor() const { return fd_; }
  // The path as the user gave it, or "standard input"; for messages.
  const std::string& Name() const { return name_; }
  bool Regular() const { return regular_; }
  // True when a regular file's first bytes announce compressed data; its size then says little
  // about its text.
  bool Compressed() const { return compressed_; }
  // The size of a regular file; 0 otherwise.
  std::uint64_t Size() const { return size_; }
  // The bytes from `offset` of its text to its end, where its size tells them.
  std::optional<std::uint64_t> BytesFrom(std::uint64_t offset) const {
    if (!regular_ || compressed_ || offset > size_) return std::nullopt;
    return size_ - offset;
  }
  // The block size to read it in: a small file needs no large buffer.
  std::size_t BlockSize() const;

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string name_;
  bool regular_ = false;
  bool compressed_ = false;
  std::uint64_t size_ = 0;
};

}  // namespace lineengine
