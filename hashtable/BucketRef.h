// The operations of one bucket over its header (see Block.h for the layout), shared by TBucket
// and the tables, which keep only headers and hand them to a BucketRef when they act on one.
#pragma once

#include <string_view>

#include "hashtable/Block.h"
#include "hashtable/BlockArena.h"

namespace hashtable_detail {

// What all buckets of one owner share.
struct BucketSpace {
  BlockArena* Arena;
  int DefaultCapacity;
  bool Sorted;
};

// Indices are checked by the callers that take them from outside.
class BucketRef {
 public:
  BucketRef(BucketHeader& header, const BucketSpace& space) : h_(header), space_(space) {}

  int Count() const { return static_cast<int>(h_.count); }
  int Capacity() const;
  std::string_view Get(int index) const { return KeyAt(h_.block->Entries()[index]); }
  void* GetObject(int index) const;
  void PutObject(int index, void* object);
  bool Find(std::string_view key, int& index) const;
  int IndexOf(std::string_view key) const;
  void InsertItem(int index, std::string_view key, void* object);
  int AddObject(std::string_view key, void* object);
  void Delete(int index);
  // Drops the entries and the storage of a bucket that holds keys; an empty one keeps its
  // capacity. With `arenaDropped` the arena is being emptied as a whole, so nothing is
  // handed back to it one block at a time.
  void Clear(bool arenaDropped = false);
  void Sort();
  // Asks for the memory a coming lookup will read.
  void PrefetchBlock() const;
  // Gives the bucket's storage back to the arena, as when the bucket itself is freed.
  void ReleaseStorage();

 private:
  std::string_view KeyAt(const Entry& entry) const;
  int CompareEntry(const Entry& entry, uint32_t prefix, std::string_view key) const;
  void SetCapacity(int capacity);
  void MakeRoom(std::size_t recordBytes);
  void EnsureObjects();

  BucketHeader& h_;
  const BucketSpace& space_;
};

}  // namespace hashtable_detail
