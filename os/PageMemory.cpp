// Anonymous memory by whole pages: mapped lazily, huge pages asked for, pages given back early.
#include "os/PageMemory.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace os {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

PageMemory::PageMemory(std::size_t bytes) {
  if (bytes == 0) return;
  // A region of huge pages starts on a huge page's border, else its first and last stretches
  // stay in small pages; the slack mapped for that is given back at once.
  const std::size_t slack = bytes >= kHugePage ? kHugePage : 0;
  void* p = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  char* data = static_cast<char*>(p);
  if (slack != 0) {
    const std::size_t address = reinterpret_cast<std::uintptr_t>(p);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    const std::size_t kept = (bytes + PageSize() - 1) / PageSize() * PageSize();
    if (head != 0) munmap(data, head);
    if (slack != head) munmap(data + head + kept, slack - head);
    data += head;
#ifdef MADV_HUGEPAGE
    madvise(data, bytes, MADV_HUGEPAGE);
#endif
  }
  data_ = data;
  size_ = bytes;
}

PageMemory::~PageMemory() {
  if (data_) munmap(data_, size_);
}

PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PageMemory::Discard(std::size_t offset, std::size_t bytes) {
  const std::size_t page = PageSize();
  std::size_t begin = (offset + page - 1) / page * page;
  std::size_t end = std::min(offset + bytes, size_) / page * page;
  if (begin < end) madvise(data_ + begin, end - begin, MADV_DONTNEED);
}

}  // namespace os
