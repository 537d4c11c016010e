#include "hashtable/CrowdKeys.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hashtable/KeyRecord.h"

namespace hashtable_detail {

uint32_t CrowdKeys::Append(std::string_view key, BlockArena& arena) {
  const std::size_t bytes = VarintSize(key.size()) + key.size();
  std::uint64_t offset = used_;
  if (bytes > end_ - used_) {
    offset = chunks_.size() * kChunkBytes;
    const std::size_t count = (bytes + kChunkBytes - 1) / kChunkBytes;
    // The last chunk stays unused, so that an offset plus one, as the index keeps it, still fits.
    if (offset + (count + 1) * kChunkBytes > (std::uint64_t{1} << 32))
      throw std::length_error("Key too long for the hash table");
    // The first chunks are smaller, filling only the start of their offsets: most crowds hold a
    // few hundred keys, and a whole chunk each left most of it untouched.
    const std::size_t size = bytes <= nextChunkBytes_ ? nextChunkBytes_ : count * kChunkBytes;
    nextChunkBytes_ = std::min(2 * nextChunkBytes_, kChunkBytes);
    std::size_t granted;
    char* memory = static_cast<char*>(arena.Allocate(size, granted));
    allocations_.push_back({memory, granted});
    for (std::size_t i = 0; i < count; ++i) chunks_.push_back(memory + i * kChunkBytes);
    end_ = offset + size;
  }
  char* record = chunks_[offset >> kChunkShift] + (offset & kChunkMask);
  std::memcpy(PutVarint(record, key.size()), key.data(), key.size());
  used_ = offset + bytes;
  next_ = used_ < end_ ? record + bytes : nullptr;
  return static_cast<uint32_t>(offset);
}

void CrowdKeys::Expect(std::size_t bytes) {
  if (chunks_.empty())
    nextChunkBytes_ = std::clamp(bytes + bytes / 2, kFirstChunkBytes, kChunkBytes);
}

void CrowdKeys::Release(BlockArena& arena) {
  for (const Allocation& allocation : allocations_)
    arena.Release(allocation.memory, allocation.granted);
  allocations_.clear();
  chunks_.clear();
  used_ = 0;
  end_ = 0;
  next_ = nullptr;
  nextChunkBytes_ = kFirstChunkBytes;
}

}  // namespace hashtable_detail
