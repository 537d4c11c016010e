// A regular file mapped whole, read-only, padded for the line splitter: the padding lies in the
// file's last page, which reads as zeros past its end. Reading it copies and clears nothing, which
// a run that reads each line once or twice, in order, saves more by than it loses to page walks.
#pragma once

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "linetools/core/LineList.h"
#include "os/FileError.h"

namespace lineengine {

class MappedFile {
 public:
  // Throws FileError "Cannot read file <name>: <cause>".
  MappedFile(int fd, std::size_t size, const std::string& name) : size_(size) {
    if (size_ == 0) return;
    void* data = mmap(nullptr, Padded(), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) throw os::FileError::CannotRead(name, errno);
    data_ = static_cast<char*>(data);
  }
  ~MappedFile() {
    if (data_) munmap(data_, Padded());
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view Text() const { return {data_, size_}; }

 private:
  std::size_t Padded() const { return linecore::LineList::PaddedSize(size_); }

  char* data_ = nullptr;
  std::size_t size_;
};

}  // namespace lineengine
