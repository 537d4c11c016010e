// How a bucket's keys are laid out in memory.
//
// A bucket is a 16-byte header whose all-zero state means "empty, with the owner's default
// capacity", so a table's million headers cost nothing until touched. A bucket's keys live in one
// block from the owner's arena: the entries (four leading key bytes and the place of the key's
// record) first, the key records (a varint length, then the bytes) right after them, so that a
// lookup rarely leaves the block. Object references, null for the line tools, get an array of
// their own only once one is not null.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hashtable_detail {

struct Entry {
  uint32_t prefix;
  uint32_t keyOffset;  // of the key's record (length, then bytes) in the block's key area
};

struct Block {
  uint32_t places;  // entry places
  uint32_t keyBytesUsed;
  uint32_t keyBytesCapacity;
  uint32_t crowd;  // 0, or the number of the bucket's Crowd in its owner's CrowdSet
  void** objects;  // null while every object is null, as it is for the line tools

  Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
  char* KeyArea() { return reinterpret_cast<char*>(Entries() + places); }
  std::size_t Bytes() const { return sizeof(Block) + places * sizeof(Entry) + keyBytesCapacity; }
};

struct BucketHeader {
  Block* block;
  uint32_t count;
  uint32_t capacityCode;  // 0: the owner's default capacity; otherwise capacity + 1
};
static_assert(sizeof(BucketHeader) == 16);

}  // namespace hashtable_detail
