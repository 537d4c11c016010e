// How buckets are stored, shared by TBucket and the tables. A bucket is a 16-byte header whose
// all-zero state means "empty, with the owner's default capacity", so a table's million headers
// cost nothing until touched. A bucket's keys live in one block from the owner's arena: the
// entries (four leading key bytes and the key's place) first, the key bytes right after them,
// so that a lookup rarely leaves the block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/PageMemory.h"

namespace hashtable_detail {

// The first four key bytes, big-endian and zero-padded: when two prefixes differ they already
// order the keys as the full comparison would.
inline uint32_t KeyPrefix(std::string_view key) {
  uint32_t prefix = 0;
  const std::size_t n = key.size() < 4 ? key.size() : 4;
  for (std::size_t i = 0; i < n; ++i)
    prefix |= static_cast<uint32_t>(static_cast<unsigned char>(key[i])) << (24 - 8 * i);
  return prefix;
}

// The key count of a table as the int its interface gives; throws std::length_error when the
// table holds more keys than an int can count.
int KeyCount(int64_t total);

// Unsigned bytewise order, the shorter key first when one is a prefix of the other.
int CompareKeys(std::string_view a, std::string_view b);

struct Entry {
  uint32_t prefix;
  uint32_t keyOffset;  // of the key's record (length, then bytes) in the block's key area
};

struct Block {
  uint32_t places;  // entry places
  uint32_t keyBytesUsed;
  uint32_t keyBytesCapacity;
  uint32_t reserved;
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

// Blocks come from large chunks in size classes with free lists; dropping everything at once is
// what makes Clear and destruction of a full table cheap.
class BlockArena {
 public:
  BlockArena() = default;
  BlockArena(const BlockArena&) = delete;
  BlockArena& operator=(const BlockArena&) = delete;

  // At least `bytes`, 16-byte aligned; `granted` receives the usable size.
  void* Allocate(std::size_t bytes, std::size_t& granted);
  void Release(void* memory, std::size_t granted);
  void ReleaseAll();

 private:
  static constexpr int kSmallClasses = 64;  // 16 to 1024 bytes in steps of 16
  static constexpr int kClasses = kSmallClasses + 4 * 10;
  static constexpr std::size_t kLargest = std::size_t{1} << 20;  // larger ones are mapped alone

  static int ClassOf(std::size_t bytes);
  static std::size_t ClassSize(int sizeClass);
  void* Carve(std::size_t bytes);

  std::vector<os::PageMemory> chunks_;
  std::unordered_map<void*, os::PageMemory> large_;
  std::array<void*, kClasses> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
};

struct BucketSpace {
  BlockArena* Arena;
  int DefaultCapacity;
  bool Sorted;
};

// The bucket operations over one header. Indices are checked by the callers that take them
// from outside.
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

// The zero-filled header array of a table, with a mark for each group of headers that has been
// written, so that walks over a mostly empty table skip the pages it never touched.
class BucketArray {
 public:
  static constexpr int kGroupShift = 8;  // 256 headers, one 4 KiB page

  BucketArray() = default;
  explicit BucketArray(int count);

  int Count() const { return count_; }
  BucketHeader& operator[](int index) { return headers_[index]; }
  void MarkWritten(int index) { written_[static_cast<std::size_t>(index) >> kGroupShift] = 1; }
  bool GroupWritten(int group) const { return written_[static_cast<std::size_t>(group)] != 0; }
  int GroupCount() const { return static_cast<int>(written_.size()); }
  const BucketHeader* Data() const { return headers_; }

 private:
  os::PageMemory memory_;
  BucketHeader* headers_ = nullptr;
  std::vector<uint8_t> written_;
  int count_ = 0;
};

}  // namespace hashtable_detail
