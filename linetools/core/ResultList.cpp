// The result buffer grows by remapping its pages rather than copying them, so a large result
// never needs room for two copies of itself.
#include "linetools/core/ResultList.h"

#include <algorithm>
#include <new>
#include <utility>

#include <sys/mman.h>

#include "linetools/core/LineFileWriter.h"

namespace linecore {

namespace {
constexpr std::size_t kFirstCapacity = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::string_view kLineBreak = "\r\n";
// Saved in pieces of whole lines about this large: the writer's buffer size.
constexpr std::size_t kSavePiece = std::size_t{1} << 20;
}  // namespace

ResultList::~ResultList() {
  Clear();
}

ResultList::ResultList(ResultList&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      count_(std::exchange(other.count_, 0)) {}

ResultList& ResultList::operator=(ResultList&& other) noexcept {
  if (this != &other) {
    Clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

void ResultList::Append(std::string_view line) {
  const std::size_t needed = size_ + line.size() + kLineBreak.size();
  if (needed > capacity_) Grow(needed);
  std::memcpy(data_ + size_, line.data(), line.size());
  std::memcpy(data_ + size_ + line.size(), kLineBreak.data(), kLineBreak.size());
  size_ = needed;
  ++count_;
}

void ResultList::Clear() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = count_ = 0;
}

void ResultList::Grow(std::size_t needed) {
  // Growing by half keeps the untouched tail small; remapping makes each step cheap.
  std::size_t capacity = std::max(kFirstCapacity, capacity_ + capacity_ / 2);
  while (capacity < needed) capacity += capacity / 2;
  capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
  void* grown = data_ == nullptr ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(grown, capacity, MADV_HUGEPAGE);
#endif
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void ResultList::Save(const std::string& path) const {
  LineFileWriter writer(path);
  // The writer ends what it is given with CR LF, so a run of whole lines goes in as one piece
  // without its last CR LF: the file gets exactly the buffer's bytes, copied once.
  std::size_t begin = 0;
  while (begin < size_) {
    std::size_t end = std::min(begin + kSavePiece, size_);
    const char* next =
        static_cast<const char*>(std::memchr(data_ + end - 1, '\n', size_ - end + 1));
    end = static_cast<std::size_t>(next - data_) + 1;
    writer.WriteLine(std::string_view(data_ + begin, end - begin - kLineBreak.size()));
    begin = end;
  }
  writer.Commit();
}

}  // namespace linecore
