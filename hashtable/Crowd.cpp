/*
 * Keeps the hash index over a crowded bucket's key records, and the numbered set of crowds. The
 * index probes linearly and stays at most half full, so a probe meets a free slot.
 */
#include "hashtable/Crowd.h"

#include <cstring>

namespace hashtable_detail {

void CrowdIndex::Insert(uint64_t hash, uint32_t keyOffset, BlockArena& arena) {
  // From 64 slots, the 33rd key doubles the table, as 2 * 33 > 64.
  if (2 * (used_ + 1) > slotCount_) {
    uint64_t* const old = slots_;
    const std::size_t oldCount = slotCount_;
    const std::size_t oldGranted = granted_;
    slotCount_ = old ? 2 * oldCount : 2 * static_cast<std::size_t>(kCrowdedCount);
    slots_ = static_cast<uint64_t*>(arena.Allocate(slotCount_ * sizeof(uint64_t), granted_));
    std::memset(slots_, 0, slotCount_ * sizeof(uint64_t));
    mask_ = slotCount_ - 1;
    for (std::size_t i = 0; i < oldCount; ++i)
      if (old[i] != 0) Place(old[i]);
    if (old) arena.Release(old, oldGranted);
  }
  // Adding one keeps the slot nonzero at offset 0, since zero marks a free slot.
  Place((hash >> 32) << 32 | (static_cast<uint64_t>(keyOffset) + 1));
  ++used_;
}

void CrowdIndex::Place(uint64_t slot) {
  std::size_t i = (slot >> 32) & mask_;
  while (slots_[i] != 0) i = (i + 1) & mask_;
  slots_[i] = slot;
}

// The pair must be in the index, as the search does not stop at a free slot.
void CrowdIndex::Erase(uint64_t hash, uint32_t keyOffset) {
  const uint64_t wanted = (hash >> 32) << 32 | (static_cast<uint64_t>(keyOffset) + 1);
  std::size_t hole = (wanted >> 32) & mask_;
  while (slots_[hole] != wanted) hole = (hole + 1) & mask_;
  // Later slots of the same probe run move back into the hole, so no lookup stops short.
  for (std::size_t i = (hole + 1) & mask_; slots_[i] != 0; i = (i + 1) & mask_) {
    const std::size_t home = (slots_[i] >> 32) & mask_;
    // With the hole at 5, a slot at 7 moves if its home is 5 but stays if it is 6, where lookups
    // start past the hole.
    if (((i - home) & mask_) >= ((i - hole) & mask_)) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = 0;
  --used_;
}

void CrowdIndex::Release(BlockArena& arena) {
  if (slots_) arena.Release(slots_, granted_);
  *this = CrowdIndex{};
}

uint32_t CrowdSet::Open() {
  if (!free_.empty()) {
    const uint32_t id = free_.back();
    free_.pop_back();
    *crowds_[id - 1] = Crowd{};
    return id;
  }
  crowds_.push_back(std::make_unique<Crowd>());
  return static_cast<uint32_t>(crowds_.size());
}

void CrowdSet::CloseAll() {
  crowds_.clear();
  free_.clear();
}

// Gives no memory back to the arena; that takes Release on the index and keys beforehand.
void CrowdSet::Close(uint32_t id) {
  *crowds_[id - 1] = Crowd{};
  free_.push_back(id);
}

}  // namespace hashtable_detail
