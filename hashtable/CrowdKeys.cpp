#include "hashtable/CrowdKeys.h"

#include <cstring>
#include <stdexcept>

#include "hashtable/KeyRecord.h"

namespace hashtable_detail {

uint32_t CrowdKeys::Append(std::string_view key, BlockArena& arena) {
  const std::size_t bytes = VarintSize(key.size()) + key.size();
  std::uint64_t offset = used_;
  if (bytes > chunks_.size() * kChunkBytes - used_) {
    offset = chunks_.size() * kChunkBytes;
    const std::size_t count = (bytes + kChunkBytes - 1) / kChunkBytes;
    // The last chunk stays unused, so that an offset plus one, as the index keeps it, still fits.
    if (offset + (count + 1) * kChunkBytes > (std::uint64_t{1} << 32))
      throw std::length_error("Key too long for the hash table");
    std::size_t granted;
    char* memory = static_cast<char*>(arena.Allocate(count * kChunkBytes, granted));
    allocations_.push_back({memory, granted});
    for (std::size_t i = 0; i < count; ++i) chunks_.push_back(memory + i * kChunkBytes);
  }
  char* record = chunks_[offset >> kChunkShift] + (offset & kChunkMask);
  std::memcpy(PutVarint(record, key.size()), key.data(), key.size());
  used_ = offset + bytes;
  return static_cast<uint32_t>(offset);
}

void CrowdKeys::Release(BlockArena& arena) {
  for (const Allocation& allocation : allocations_)
    arena.Release(allocation.memory, allocation.granted);
  allocations_.clear();
  chunks_.clear();
  used_ = 0;
}

}  // namespace hashtable_detail
