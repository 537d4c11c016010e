// The operations of one bucket over its header (see Block.h for the layout and Crowd.h for
// crowded buckets), shared by TBucket and the tables, which keep only headers and hand them to a
// BucketRef when they act on one.
#pragma once

#include <cstdint>
#include <string_view>

#include "hashtable/Block.h"
#include "hashtable/BlockArena.h"
#include "hashtable/Crowd.h"
#include "hashtable/KeyRecord.h"

namespace hashtable_detail {

// What all buckets of one owner share. Without Crowds no bucket becomes crowded.
struct BucketSpace {
  BlockArena* Arena;
  CrowdSet* Crowds;
  int DefaultCapacity;
  bool Sorted;
};

// Indices are checked by the callers that take them from outside. Everything that reads or
// writes by position first settles a crowded bucket, so positions are those of a sorted bucket.
class BucketRef {
 public:
  BucketRef(BucketHeader& header, const BucketSpace& space) : h_(header), space_(space) {}

  int Count() const { return static_cast<int>(h_.count); }
  int Capacity() const;
  std::string_view Get(int index) const {
    Settle();
    return SettledGet(index);
  }
  // Get for a bucket settled since it last changed, as in a walk through its keys.
  std::string_view SettledGet(int index) const { return KeyAt(h_.block->Entries()[index]); }
  void* GetObject(int index) const;
  void PutObject(int index, void* object);
  bool Find(std::string_view key, int& index) const;
  int IndexOf(std::string_view key) const;
  bool Contains(std::string_view key) const;
  void InsertItem(int index, std::string_view key, void* object);
  int AddObject(std::string_view key, void* object);
  // AddObject for callers that need no position: a crowded bucket appends a new key unsorted.
  // `knownHash`, when not null, is the key's KeyHash.
  void Add(std::string_view key, void* object, const uint64_t* knownHash = nullptr);
  void Delete(int index);
  // Drops the entries and the storage of a bucket that holds keys; an empty one keeps its
  // capacity. With `arenaDropped` the arena is being emptied as a whole, and the owner's crowds
  // with it, so nothing is handed back one block at a time and no block is read.
  void Clear(bool arenaDropped = false);
  void Sort();
  // Sorts the keys a crowded bucket holds unsorted into their places.
  void Settle() const {
    if (h_.block && h_.block->crowd != 0) SettleCrowd();
  }
  // Asks for the memory a coming lookup will read.
  void PrefetchBlock() const;
  // Asks for the key at `index`, below Count, of a settled bucket, as a walk through its keys
  // will read it: in key order a crowded bucket's records are far apart.
  void PrefetchKey(int index) const;
  // Asks for what a crowded bucket keeps besides its block, which PrefetchCrowdIndex reads.
  // Reads the block's first line, which PrefetchBlock asked for.
  void PrefetchCrowd() const {
    if (h_.count >= static_cast<uint32_t>(kCrowdedCount) && h_.block->crowd != 0)
      PrefetchCrowdOf(*h_.block);
  }
  // Asks for the memory a coming Add of the key to a crowded bucket will read, which the key's
  // whole-key hash leads to; then the hash goes to `hash` for the Add and the result is true.
  // Reads the block's first line and the crowd, which PrefetchBlock and PrefetchCrowd asked for.
  bool PrefetchCrowdIndex(std::string_view key, uint64_t& hash) const {
    return h_.count >= static_cast<uint32_t>(kCrowdedCount) && PrefetchIndexSlot(key, hash);
  }
  // Gives the bucket's storage back to the arena, as when the bucket itself is freed.
  void ReleaseStorage();

 private:
  const char* RecordOf(const Entry& entry) const {
    Block* block = h_.block;
    return block->crowd != 0 ? (*space_.Crowds)[block->crowd].keys.Record(entry.keyOffset)
                             : block->KeyArea() + entry.keyOffset;
  }
  std::string_view KeyAt(const Entry& entry) const { return RecordAt(RecordOf(entry)); }
  int CompareEntry(const Entry& entry, uint32_t prefix, std::string_view key) const;
  void SetCapacity(int capacity);
  // Stores a key at `index` without looking at the order; `hash` is its KeyHash when crowded.
  void Place(int index, std::string_view key, void* object, uint64_t hash);
  void MakeRoom(std::size_t recordBytes);
  // Removes the record at `offset` from a block that is not crowded, closing the gap, so that
  // growing copies the key area whole; the entry itself is the caller's to remove.
  void DropRecord(uint32_t offset);
  void GrowCrowded();
  void EnsureObjects();
  // Gives the bucket `block`, which holds its entries already, with the objects moved over, and
  // the old block back to the arena.
  void ReplaceBlock(Block* block);
  Crowd* CrowdOf() const;
  void PrefetchCrowdOf(const Block& block) const;
  bool PrefetchIndexSlot(std::string_view key, uint64_t& hash) const;
  bool InCrowdIndex(uint64_t hash, std::string_view key) const;
  void BecomeCrowded();
  void SettleCrowd() const;
  void CloseCrowd();

  BucketHeader& h_;
  const BucketSpace& space_;
};

}  // namespace hashtable_detail
