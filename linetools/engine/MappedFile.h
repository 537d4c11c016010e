// A regular file mapped whole, read-only, padded for the line splitter: the padding lies in the
// file's last page, which reads as zeros past its end. Reading it copies and clears nothing, which
// a run that reads each line once or twice, in order, saves more by than it loses to page walks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lineengine {

class MappedFile {
 public:
  // Throws FileError "Cannot read file <name>: <cause>". While it is mapped, a file cut short by
  // someone else ends the process with status 1 and that message on standard error instead of a
  // bus error: the pages past the new end can no longer be read, and nothing in the run could go
  // on without them.
  MappedFile(int fd, std::size_t size, const std::string& name);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view Text() const { return {data_, size_}; }

 private:
  std::size_t Padded() const;

  char* data_ = nullptr;
  std::size_t size_;
  // Made here, as the fault handler that writes it may not allocate.
  std::string cutShortMessage_;
  int guardSlot_ = -1;
};

}  // namespace lineengine
