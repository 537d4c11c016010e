// Large zero-filled memory straight from the system: pages are only committed when first
// touched, and transparent huge pages are asked for, since first touches of normal pages cost
// far more than the work done on them here.
#pragma once

#include <cstddef>

namespace os {

// The system's page size, in bytes.
std::size_t PageSize();

class PageMemory {
 public:
  PageMemory() = default;
  // Throws std::bad_alloc when the system refuses the memory.
  explicit PageMemory(std::size_t bytes);
  ~PageMemory();
  PageMemory(PageMemory&& other) noexcept;
  PageMemory& operator=(PageMemory&& other) noexcept;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // Gives the whole pages inside [offset, offset + bytes) back to the system; they read as
  // zero afterwards.
  void Discard(std::size_t offset, std::size_t bytes);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace os
