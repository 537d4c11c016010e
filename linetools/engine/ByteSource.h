// An input's bytes as a stream: read from a descriptor, and decompressed when its first bytes
// say it is gzip, zstd, xz or bzip2 data, whatever the file is called.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "linetools/engine/StopFlag.h"

namespace lineengine {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes; 0 only at the end. Throws FileError naming the input and the cause.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // False when a read would wait for a slow writer, so that what is held can be handled first.
  virtual bool Ready() const { return true; }
};

// Reads a descriptor that stays the caller's; a wait on a pipe or a terminal looks at `stop`
// now and then.
class DescriptorSource : public ByteSource {
 public:
  DescriptorSource(int fd, std::string name, const StopFlag* stop);
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Ready() const override;

 private:
  int fd_;
  std::string name_;
  const StopFlag* stop_;
};

enum class Compression { None, Gzip, Zstd, Xz, Bzip2 };

// The format the first bytes of a file announce.
Compression CompressionOf(const unsigned char* head, std::size_t size);

// The text of the descriptor's input: its bytes, or what they decompress to. Reads the first
// bytes to tell which. A damaged or cut-off compressed input fails its read with FileError
// "Cannot read file <name>: <cause>".
std::unique_ptr<ByteSource> OpenText(int fd, const std::string& name, const StopFlag* stop);

}  // namespace lineengine
