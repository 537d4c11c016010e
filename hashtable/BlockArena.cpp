/*
 * Hands out memory by size class: a request is rounded up to its class, served from that class's
 * free list if a block waits there, and otherwise cut from the current chunk. Released blocks go
 * back on their list and stay with the arena until ReleaseAll. Requests above kLargest bypass both
 * and get pages of their own, dropped on release.
 */
#include "hashtable/BlockArena.h"

#include <algorithm>
#include <bit>

#include "hashtable/Prefetch.h"

namespace hashtable_detail {

namespace {
constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
constexpr std::size_t kLastChunk = std::size_t{64} << 20;
}  // namespace

// Rounds up to the smallest class that fits: 1500 bytes gives doubling 0 and quarter 2, so class
// 65, which ClassSize turns back into 1536.
int BlockArena::ClassOf(std::size_t bytes) {
  if (bytes <= 1024) return static_cast<int>((std::max<std::size_t>(bytes, 1) + 15) / 16) - 1;
  // Above 1 KiB: four classes per doubling.
  const int doubling = std::bit_width((bytes - 1) >> 10) - 1;
  const std::size_t base = std::size_t{1024} << doubling;
  const std::size_t quarter = (4 * (bytes - base) + base - 1) / base;  // 1 to 4
  return kSmallClasses + 4 * doubling + static_cast<int>(quarter) - 1;
}

std::size_t BlockArena::ClassSize(int sizeClass) {
  if (sizeClass < kSmallClasses) return static_cast<std::size_t>(sizeClass + 1) * 16;
  const int doubling = (sizeClass - kSmallClasses) / 4;
  const int quarter = (sizeClass - kSmallClasses) % 4 + 1;
  return (std::size_t{1024} << doubling) * static_cast<std::size_t>(4 + quarter) / 4;
}

void* BlockArena::Carve(std::size_t bytes) {
  if (static_cast<std::size_t>(end_ - next_) < bytes) {
    const std::size_t previous = chunks_.empty() ? 0 : chunks_.back().Size();
    // Chunk sizes double from 64 KiB up to 64 MiB; the unused tail of the previous chunk is
    // abandoned.
    const std::size_t size = std::clamp(previous * 2, kFirstChunk, kLastChunk);
    chunks_.emplace_back(std::max(size, bytes));
    next_ = chunks_.back().Data();
    end_ = next_ + chunks_.back().Size();
  }
  void* memory = next_;
  next_ += bytes;
  return memory;
}

void* BlockArena::Allocate(std::size_t bytes, std::size_t& granted) {
  if (bytes > kLargest) {
    os::PageMemory memory(bytes);
    void* data = memory.Data();
    granted = memory.Size();
    large_.emplace(data, std::move(memory));
    return data;
  }
  const int sizeClass = ClassOf(bytes);
  granted = ClassSize(sizeClass);
  if (void* reused = free_[sizeClass]) {
    void* next = *static_cast<void**>(reused);
    free_[sizeClass] = next;
    // The next block of this size is somewhere cold; fetch it before it is asked for.
    if (next) PrefetchForWrite(next);
    return reused;
  }
  return Carve(granted);
}

void BlockArena::Release(void* memory, std::size_t granted) {
  if (granted > kLargest) {
    large_.erase(memory);
    return;
  }
  // The size first requested serves as well as the granted one, since both fall in the same class.
  const int sizeClass = ClassOf(granted);
  *static_cast<void**>(memory) = free_[sizeClass];
  free_[sizeClass] = memory;
}

void BlockArena::ReleaseAll() {
  chunks_.clear();
  large_.clear();
  // The lists are threaded through the freed blocks themselves, so they cannot outlive the chunks.
  free_.fill(nullptr);
  next_ = end_ = nullptr;
}

}  // namespace hashtable_detail
