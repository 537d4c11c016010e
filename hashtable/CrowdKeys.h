// The key records of a crowded bucket. They live in chunks of the owner's arena that never move,
// so a crowded bucket grows by its entries alone: copying its keys into ever larger fresh blocks
// cost more in first touches of new memory than all the rest of the adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hashtable/BlockArena.h"

namespace hashtable_detail {

// A record's offset names its chunk in its high bits and its place there in the low ones, so
// entries and the crowd's index keep 32-bit offsets as for an ordinary block.
class CrowdKeys {
 public:
  // The record (see KeyRecord.h) at `offset`.
  const char* Record(uint32_t offset) const {
    return chunks_[offset >> kChunkShift] + (offset & kChunkMask);
  }
  // Where the next record goes when it fits the last chunk, else null.
  char* NextRecord() const { return next_; }
  // Stores the key's record and gives its offset; throws std::length_error once the records
  // would pass what 32-bit offsets reach. `key` may be one of these records.
  uint32_t Append(std::string_view key, BlockArena& arena);
  // Sizes the first chunk for about `bytes` of records, before the first Append.
  void Expect(std::size_t bytes);
  // Gives the chunks back to the arena.
  void Release(BlockArena& arena);

 private:
  static constexpr int kChunkShift = 14;
  static constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkShift;
  static constexpr std::size_t kChunkMask = kChunkBytes - 1;
  static constexpr std::size_t kFirstChunkBytes = std::size_t{1} << 10;

  struct Allocation {
    void* memory;
    std::size_t granted;
  };
  // By offset's chunk number; a record longer than a chunk gets whole chunks of its own in one
  // allocation, each named here, so Record finds it the same way.
  std::vector<char*> chunks_;
  std::vector<Allocation> allocations_;
  std::uint64_t used_ = 0;                         // the offset of the next record
  std::uint64_t end_ = 0;                          // past the room of the last chunk
  std::size_t nextChunkBytes_ = kFirstChunkBytes;  // doubles up to kChunkBytes
  // Where used_ points while it is inside the last chunk, else null: a pipelined add asks for it
  // without the further miss of reading chunks_.
  char* next_ = nullptr;
};

}  // namespace hashtable_detail
