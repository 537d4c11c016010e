// What a crowded bucket keeps besides its block. A bucket that holds many keys would move half of
// them on each add to keep them sorted, so past kCrowdedCount keys it is "crowded": its key
// records move out of its block into chunks that never move, new keys are appended after its
// sorted run, found again through a second index by a hash of the whole key, and sorted into the
// run only when something reads the bucket by position (Settle). The table's results stay those
// of a bucket sorted at every step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hashtable/BlockArena.h"
#include "hashtable/CrowdKeys.h"
#include "hashtable/Prefetch.h"

namespace hashtable_detail {

// Enough keys that sorting on every add costs more than the second index does. At 256, buckets of
// a hundred long keys each were many times slower than at this count: searches comparing long
// shared beginnings, and blocks copied at each growth step by every bucket alike, which left blocks
// of each size behind that no bucket needed later.
constexpr int kCrowdedCount = 32;

// Open addressing by the hash's high 32 bits, each slot holding those bits and the key record's
// offset in the crowd's keys; records do not move while a bucket is crowded. The slots come from
// the owner's arena, whose huge pages a slot read at random reaches without a page walk, as
// memory from the heap did not.
class CrowdIndex {
 public:
  void Insert(uint64_t hash, uint32_t keyOffset, BlockArena& arena);
  void Erase(uint64_t hash, uint32_t keyOffset);
  // Gives the slots back to the arena.
  void Release(BlockArena& arena);
  void Prefetch(uint64_t hash) const {
    if (slots_) hashtable_detail::Prefetch(&slots_[(hash >> 32) & mask_]);
  }
  // Calls matches(keyOffset) for each record whose hash may be `hash`, until one answers true.
  template <typename Matches>
  bool Find(uint64_t hash, Matches&& matches) const {
    if (!slots_) return false;
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (std::size_t i = tag & mask_;; i = (i + 1) & mask_) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return false;
      if (static_cast<uint32_t>(slot >> 32) == tag && matches(OffsetOf(slot))) return true;
    }
  }

 private:
  static uint32_t OffsetOf(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }
  void Place(uint64_t slot);

  uint64_t* slots_ = nullptr;  // 0: free
  std::size_t slotCount_ = 0;
  std::size_t granted_ = 0;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

struct Crowd {
  CrowdIndex index;
  CrowdKeys keys;
  uint32_t sortedCount = 0;  // entries before this one are in key order
};

// The crowds of one table, named by numbers from 1 that their blocks keep.
class CrowdSet {
 public:
  uint32_t Open();
  Crowd& operator[](uint32_t id) { return *crowds_[id - 1]; }
  const Crowd& operator[](uint32_t id) const { return *crowds_[id - 1]; }
  void Close(uint32_t id);
  void CloseAll();

 private:
  std::vector<std::unique_ptr<Crowd>> crowds_;
  std::vector<uint32_t> free_;
};

}  // namespace hashtable_detail
