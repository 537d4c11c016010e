// The string hash table of the line tools: byte-string keys spread over a large array of sorted
// buckets, readable in bucket order through Keys. Bucket order is the order of the tools' output,
// so every hash value, comparison and growth step here is part of the file format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hashtable/BlockArena.h"
#include "hashtable/BucketArray.h"
#include "hashtable/BucketRef.h"
#include "hashtable/Errors.h"
#include "os/PageMemory.h"

// CRC-32 of the sampled bytes of a key, unreflected and augmented, with the seed's four bytes
// shifted in last.
uint32_t CrcHash(const void* Data, std::size_t Len, uint32_t Seed);

// A key handed out by the table or a bucket: a view of bytes the table owns, valid until the
// table or bucket next changes. Converts to std::string where a copy is wanted.
class TKeyView : public std::string_view {
 public:
  using std::string_view::string_view;
  TKeyView(std::string_view View) : std::string_view(View) {}
  operator std::string() const { return std::string(data(), size()); }
};

// A list of keys with object references, kept in ascending unsigned byte order while sorted.
class TBucket {
 public:
  explicit TBucket(int ACapacity);
  TBucket(const TBucket&) = delete;
  TBucket& operator=(const TBucket&) = delete;

  int Count() const;
  int Capacity() const;
  TKeyView Get(int Index) const;
  void* GetObject(int Index) const;
  void PutObject(int Index, void* AObject);
  static int CompareStrings(std::string_view S1, std::string_view S2);
  bool Find(std::string_view S, int& Index) const;
  int IndexOf(std::string_view S) const;
  void InsertItem(int Index, std::string_view S, void* AObject);
  int AddObject(std::string_view S, void* AObject);
  void Delete(int Index);
  void Clear();
  bool Sorted() const { return FSpace.Sorted; }
  void SetSorted(bool Value);

 private:
  hashtable_detail::BucketRef Ref() const;
  void CheckIndex(int Index) const;

  mutable hashtable_detail::BlockArena FArena;
  mutable hashtable_detail::BucketSpace FSpace;
  mutable hashtable_detail::BucketHeader FHeader{};
};

// The general table: CRC-32 buckets whose count is multiplied by 256 when a bucket gets crowded.
class THashTable {
 public:
  static constexpr int MinBucketCount = 256;
  static constexpr int MaxBucketCount = 0x100000;

  THashTable(int ABucketCount, int ABucketCapacity);
  virtual ~THashTable();
  THashTable(const THashTable&) = delete;
  THashTable& operator=(const THashTable&) = delete;

  virtual int Count();
  virtual TKeyView Keys(int Index);
  virtual int GrowBucketCount(int ACount);
  virtual int HashOf(std::string_view S);
  virtual int LimitBucketCount(int ACount);
  virtual void Resize(int ANewCount, int ABucketCapacity);
  virtual void SetUnsorted(bool Value);
  virtual bool Exists(std::string_view S);
  // Asks for the memory that a coming Exists(S) will read, and changes nothing else: lookups of
  // many keys in a row overlap their cache misses when each key is announced about
  // LookupLeadDistance lookups before it is looked up.
  void PrefetchKey(std::string_view S);
  static constexpr int LookupLeadDistance = 16;
  virtual int IndexOf(std::string_view S);
  virtual void* ObjectOf(std::string_view S);
  virtual std::string Statistics();
  virtual void AddDuplicate(std::string_view S, void* AObject);
  virtual void Clear();
  virtual void Delete(std::string_view S);
  virtual void Add(std::string_view S, void* AObject);

  int BucketCount();
  int RehashCount();
  // The count and capacity of one bucket, as a TBucket would report them.
  int BucketSize(int Bucket);
  int BucketCapacity(int Bucket);

 private:
  struct PendingAdd;
  class AddQueue;

  hashtable_detail::BucketRef BucketAt(int Bucket);
  hashtable_detail::BucketRef GetBucket(std::string_view S);
  void UpdateTotals();
  // Keys in buckets 0 to Bucket, once the totals are up to date.
  int TotalThrough(int Bucket) const;
  void InvalidateTotals();
  void CheckRehash(int ABucketKeyCount);
  void Rehash();
  // KeyHash: the key's whole-key hash when already worked out, else null.
  void AddNow(std::string_view S, void* AObject, int Bucket, const uint64_t* KeyHash);
  void FinishPendingAdds();
  void MarkTouched(int Bucket);

  hashtable_detail::BlockArena FArena;
  hashtable_detail::CrowdSet FCrowds;
  hashtable_detail::BucketSpace FSpace;
  hashtable_detail::BucketArray FBuckets;
  int FBucketCount = 0;
  int FTotal = -1;
  // Running key totals: at the end of each group of buckets (as the bucket array groups them),
  // and per bucket only in groups that hold keys, so that bringing them up to date after a change
  // costs the groups written and not the whole array. What is read is written first, and both
  // live in pages that are only committed where written: a grown table's totals came to a
  // megabyte or more, mostly untouched.
  os::PageMemory FTotalsMemory;
  int32_t* FTotals = nullptr;
  int32_t* FGroupEnds = nullptr;
  int FTotalsSize = 0;
  int FBucketSizeLimit = 128;
  TBucket FSpareBucket{0};
  int FRehashCount = 0;
  bool FRehashing = false;
  // Keys walked one after another are found from the previous one instead of by search.
  int FKeysCursorIndex = -1;
  int FKeysCursorBucket = 0;
  std::unique_ptr<AddQueue> FPending;
  // Buckets of the keys announced last; a bucket's block is asked for only this many keys after
  // its header, when the header that points to it has arrived.
  static constexpr int kBlockFetchDelay = LookupLeadDistance / 2;
  std::array<int, kBlockFetchDelay> FAnnounced;
  int FAnnouncedNext = 0;
};

// The line tools' table: a fixed 1,048,576 buckets and a cheap multiplicative hash.
class THashTableBig : public THashTable {
 public:
  explicit THashTableBig(int ABucketCapacity);
  int HashOf(std::string_view S) override;
  // The bucket of a key in every such table: lets work be split by bucket range before any
  // table exists, since the output order is (bucket, bytes).
  static int BucketOf(std::string_view S);
  void Resize(int ANewCount, int ABucketCapacity) override;
};
