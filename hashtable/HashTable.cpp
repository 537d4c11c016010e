#include "hashtable/HashTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hashtable/KeySampling.h"
#include "hashtable/Prefetch.h"

using hashtable_detail::BucketArray;
using hashtable_detail::BucketRef;
using hashtable_detail::Prefetch;

namespace {

// How many buckets ahead a walk through Keys asks for the memory it will read, and how many keys
// ahead inside a bucket.
constexpr int kKeysPrefetchDistance = 4;
constexpr int kKeysAhead = 32;

}  // namespace

// The add pipeline. An add that finished before the next began would wait on two cache misses
// in a row, the bucket's header and then its block, about 300 ns each here. So Add only hashes
// the key and queues the add in AddQueue, copying the key so the caller's buffer may go. Every
// AddQueue::kBatch adds, the headers of the newest batch are asked for (Prefetch), and the blocks
// of the batch before, whose headers have arrived by then (PrefetchBlock); kIndexFetchAge adds
// old, with the block's first line at hand, a crowded bucket's add asks for the slot of its second
// index (PrefetchCrowdIndex), by the key's whole-key hash, which the add then reuses. When the
// queue is full the oldest add is carried out (AddNow), by then with both in cache. Every other
// operation first carries out the whole queue (FinishPendingAdds), so from outside the adds look as
// if each ran at once. A rehash changes the bucket count under queued adds: each remembers the
// count its bucket was computed for and is hashed again when that changed.
//
// Lookups get the same overlap from their caller: PrefetchKey asks for a key's header at once
// and, kBlockFetchDelay announcements later (FAnnounced remembers the buckets in between), for
// the parts of its block a binary search reads first.
struct THashTable::PendingAdd {
  int bucket;
  int bucketCount;  // the bucket count `bucket` was computed for
  void* object;
  uint32_t length;
  bool hashed;  // keyHash holds the key's KeyHash, which an add to a crowded bucket needs
  uint64_t keyHash;
};

class THashTable::AddQueue {
 public:
  static constexpr int kDepth = 32;
  // Headers and blocks are asked for kBatch adds at a time, with nothing in between: a hint whose
  // page is not in the TLB holds up the instructions behind it until the page is found, and
  // between the hints of single adds lie too many instructions for two such searches to overlap.
  // Each batch asks for the headers of the newest kBatch adds and for the blocks of the kBatch
  // before them, whose headers the batch before asked for.
  static constexpr int kBatch = 8;
  // Each later step reads what the one before asked for, so each comes a few adds after it.
  static constexpr int kCrowdFetchAge = 2 * kBatch + kBatch / 2;
  static constexpr int kIndexFetchAge = 3 * kBatch;
  static constexpr std::size_t kKeyRoom = 240;  // longer keys are added at once

  bool Accepts(std::string_view key) const { return key.size() <= kKeyRoom; }
  bool Empty() const { return size_ == 0; }
  bool Full() const { return size_ == kDepth; }
  int Size() const { return size_; }

  void Push(std::string_view key, void* object, int bucket, int bucketCount) {
    const int slot = (head_ + size_) % kDepth;
    std::memcpy(keys_[slot].data(), key.data(), key.size());
    items_[slot] =
        PendingAdd{bucket, bucketCount, object, static_cast<uint32_t>(key.size()), false, 0};
    ++size_;
    ++pushed_;
  }
  bool BatchDue() const { return pushed_ % kBatch == 0; }
  // The add pushed `age` adds before the newest one, and its key.
  PendingAdd& FromNewest(int age, std::string_view& key) {
    const int slot = (head_ + size_ - 1 - age) % kDepth;
    key = std::string_view(keys_[slot].data(), items_[slot].length);
    return items_[slot];
  }

  // Takes the oldest add off the queue; its key stays readable until the next Push.
  PendingAdd PopOldest(std::string_view& key) {
    const PendingAdd item = items_[head_];
    key = std::string_view(keys_[head_].data(), item.length);
    head_ = (head_ + 1) % kDepth;
    --size_;
    return item;
  }

 private:
  std::array<PendingAdd, kDepth> items_{};
  std::array<std::array<char, kKeyRoom>, kDepth> keys_{};
  int head_ = 0;
  int size_ = 0;
  unsigned pushed_ = 0;
};

THashTable::THashTable(int ABucketCount, int ABucketCapacity)
    : FSpace{&FArena, &FCrowds, std::max(ABucketCapacity, 0), true},
      FBucketCount(LimitBucketCount(ABucketCount)),
      FPending(std::make_unique<AddQueue>()) {
  FAnnounced.fill(-1);
  FBuckets = BucketArray(FBucketCount);
}

THashTable::~THashTable() = default;

BucketRef THashTable::BucketAt(int Bucket) {
  return BucketRef(FBuckets[Bucket], FSpace);
}

BucketRef THashTable::GetBucket(std::string_view S) {
  return BucketAt(HashOf(S));
}

void THashTable::MarkTouched(int Bucket) {
  FBuckets.MarkWritten(Bucket);
}

int THashTable::BucketCount() {
  FinishPendingAdds();
  return FBucketCount;
}

int THashTable::RehashCount() {
  FinishPendingAdds();
  return FRehashCount;
}

int THashTable::BucketSize(int Bucket) {
  FinishPendingAdds();
  if (Bucket < 0 || Bucket >= FBucketCount) throw EListError(Bucket);
  return BucketAt(Bucket).Count();
}

int THashTable::BucketCapacity(int Bucket) {
  FinishPendingAdds();
  if (Bucket < 0 || Bucket >= FBucketCount) throw EListError(Bucket);
  return BucketAt(Bucket).Capacity();
}

void THashTable::InvalidateTotals() {
  FTotal = -1;
  FKeysCursorIndex = -1;
}

void THashTable::UpdateTotals() {
  if (FTotal >= 0) return;
  constexpr int shift = BucketArray::kGroupShift;
  if (FTotalsSize != FBucketCount) {
    const std::size_t groups =
        (static_cast<std::size_t>(FBucketCount) + (1u << shift) - 1) >> shift;
    FTotalsMemory = os::PageMemory();
    FTotalsMemory =
        os::PageMemory((static_cast<std::size_t>(FBucketCount) + groups) * sizeof(int32_t));
    FTotals = reinterpret_cast<int32_t*>(FTotalsMemory.Data());
    FGroupEnds = FTotals + FBucketCount;
    FTotalsSize = FBucketCount;
  }
  int64_t total = 0;
  FBuckets.ForEachWritten(
      [&](int bucket) {
        total += FBuckets[bucket].count;
        FTotals[static_cast<std::size_t>(bucket)] = static_cast<int32_t>(total);
        FGroupEnds[static_cast<std::size_t>(bucket >> shift)] = static_cast<int32_t>(total);
      },
      [&](int first, int last) {
        for (int group = first >> shift; group <= (last - 1) >> shift; ++group)
          FGroupEnds[static_cast<std::size_t>(group)] = static_cast<int32_t>(total);
      });
  // Past INT_MAX keys the running totals no longer hold: every walk of the table stops here.
  FTotal = hashtable_detail::KeyCount(total);
}

int THashTable::TotalThrough(int Bucket) const {
  const int group = Bucket >> BucketArray::kGroupShift;
  const int32_t before = group > 0 ? FGroupEnds[static_cast<std::size_t>(group - 1)] : 0;
  // A group without keys may never have been written, nor its buckets' totals.
  if (FGroupEnds[static_cast<std::size_t>(group)] == before) return before;
  return FTotals[static_cast<std::size_t>(Bucket)];
}

int THashTable::Count() {
  FinishPendingAdds();
  UpdateTotals();
  return FTotal;
}

TKeyView THashTable::Keys(int Index) {
  FinishPendingAdds();
  UpdateTotals();
  if (Index < 0 || Index >= FTotal) return {};
  // The bucket holding place Index is the first whose running total exceeds it. A walk through
  // the keys finds it a step or two after the previous one.
  int bucket = -1;
  if (FKeysCursorIndex >= 0 && Index == FKeysCursorIndex + 1) {
    int candidate = FKeysCursorBucket;
    for (int steps = 0; steps < 64 && candidate < FBucketCount; ++steps, ++candidate)
      if (TotalThrough(candidate) > Index) {
        bucket = candidate;
        break;
      }
  }
  if (bucket < 0) {
    // First the group, which holds keys and so its buckets' totals, then the bucket in it.
    constexpr int shift = BucketArray::kGroupShift;
    const int groups = ((FBucketCount - 1) >> shift) + 1;
    const int group =
        static_cast<int>(std::upper_bound(FGroupEnds, FGroupEnds + groups, Index) - FGroupEnds);
    const int32_t* from = FTotals + (group << shift);
    const int32_t* to = FTotals + std::min((group + 1) << shift, FBucketCount);
    bucket = static_cast<int>(std::upper_bound(from, to, Index) - FTotals);
  }
  // Every change drops the cursor, so a bucket entered through it is settled already.
  const bool entered = FKeysCursorIndex < 0 || bucket != FKeysCursorBucket;
  if (entered) BucketAt(bucket).Settle();
  if (bucket != FKeysCursorBucket && bucket + kKeysPrefetchDistance < FBucketCount)
    BucketAt(bucket + kKeysPrefetchDistance).PrefetchBlock();  // a walk reaches it soon
  FKeysCursorIndex = Index;
  FKeysCursorBucket = bucket;
  const int first = bucket > 0 ? TotalThrough(bucket - 1) : 0;
  const BucketRef ref = BucketAt(bucket);
  // Small buckets came in whole with their blocks.
  if (Index - first + kKeysAhead < ref.Count()) ref.PrefetchKey(Index - first + kKeysAhead);
  return ref.SettledGet(Index - first);
}

int THashTable::GrowBucketCount(int ACount) {
  return static_cast<int>(static_cast<unsigned>(ACount) << 8);
}

int THashTable::HashOf(std::string_view S) {
  const uint32_t crc = CrcHash(S.data(), S.size(), 0);
  return static_cast<int>(crc & static_cast<uint32_t>(FBucketCount - 1));
}

int THashTable::LimitBucketCount(int ACount) {
  return std::clamp(ACount, MinBucketCount, MaxBucketCount);
}

void THashTable::Resize(int ANewCount, int ABucketCapacity) {
  if (ANewCount < 1) throw EAssertionFailed(__FILE__, __LINE__);
  FinishPendingAdds();
  if (ANewCount == FBucketCount) return;

  BucketArray oldBuckets = std::move(FBuckets);
  const hashtable_detail::BucketSpace oldSpace = FSpace;
  FBucketCount = ANewCount;
  FBuckets = BucketArray(ANewCount);
  // An unsorted table stays unsorted, so its duplicates move along and later adds keep theirs.
  FSpace.DefaultCapacity = std::max(ABucketCapacity, 0);
  InvalidateTotals();

  // Moving the keys must not start another rehash.
  const bool wasRehashing = std::exchange(FRehashing, true);
  oldBuckets.ForEachWritten([&](int bucket) {
    BucketRef old(oldBuckets[bucket], oldSpace);
    for (int i = 0; i < old.Count(); ++i) AddDuplicate(old.Get(i), old.GetObject(i));
    old.ReleaseStorage();
  });
  FRehashing = wasRehashing;
  ++FRehashCount;
}

void THashTable::SetUnsorted(bool Value) {
  FinishPendingAdds();
  const bool sorted = !Value;
  if (sorted == FSpace.Sorted) return;
  // Keys that crowded buckets hold unsorted go to their places first: an unsorted table keeps the
  // order it had.
  FBuckets.ForEachWritten([&](int bucket) {
    if (sorted)
      BucketAt(bucket).Sort();
    else
      BucketAt(bucket).Settle();
  });
  FSpace.Sorted = sorted;
}

bool THashTable::Exists(std::string_view S) {
  FinishPendingAdds();
  return GetBucket(S).Contains(S);
}

void THashTable::PrefetchKey(std::string_view S) {
  // Pending adds may still move the block: then only the hint is stale, not the lookup.
  const int bucket = HashOf(S);
  Prefetch(&FBuckets[bucket]);
  const int earlier = std::exchange(FAnnounced[FAnnouncedNext], bucket);
  FAnnouncedNext = (FAnnouncedNext + 1) % kBlockFetchDelay;
  if (earlier < 0 || earlier >= FBucketCount) return;
  // A lookup reads only entries, on the path of its binary search, and a key's bytes only when
  // the leading bytes kept in its entry agree: fetching the whole block as an add does would
  // only crowd out the other lookups' misses.
  const hashtable_detail::BucketHeader& header = FBuckets[earlier];
  if (header.block == nullptr || header.count == 0) return;
  const hashtable_detail::Entry* entries = header.block->Entries();
  Prefetch(entries);
  Prefetch(entries + (header.count - 1) / 2);
  Prefetch(entries + header.count - 1);
}

int THashTable::IndexOf(std::string_view S) {
  FinishPendingAdds();
  const int bucket = HashOf(S);
  int position = BucketAt(bucket).IndexOf(S);
  if (position >= 0 && bucket > 0) {
    UpdateTotals();
    position += TotalThrough(bucket - 1);
  }
  return position;
}

void* THashTable::ObjectOf(std::string_view S) {
  FinishPendingAdds();
  BucketRef bucket = GetBucket(S);
  const int position = bucket.IndexOf(S);
  return position >= 0 ? bucket.GetObject(position) : nullptr;
}

std::string THashTable::Statistics() {
  FinishPendingAdds();
  int64_t count = 0;
  int largest = 0;
  int smallest = INT_MAX;
  int spare = 0;
  FBuckets.ForEachWritten(
      [&](int bucket) {
        const int size = BucketAt(bucket).Count();
        count += size;
        largest = std::max(largest, size);
        smallest = std::min(smallest, size);
        if (size == 0) ++spare;
      },
      [&](int first, int last) {
        smallest = 0;
        spare += last - first;
      });
  char text[160];
  std::snprintf(text, sizeof text, "Count:%lld; Buckets:%d; Max:%d; Min:%d; Spare:%d; Rehash:%d",
                static_cast<long long>(count), FBucketCount, largest, smallest, spare,
                FRehashCount);
  return text;
}

void THashTable::AddDuplicate(std::string_view S, void* AObject) {
  FinishPendingAdds();
  const int index = HashOf(S);
  MarkTouched(index);
  BucketRef bucket = BucketAt(index);
  int position = bucket.Count();
  if (FSpace.Sorted) bucket.Find(S, position);
  bucket.InsertItem(position, S, AObject);
  InvalidateTotals();
  CheckRehash(bucket.Count());
}

void THashTable::Clear() {
  FinishPendingAdds();
  FBuckets.ForEachWritten([&](int bucket) { BucketAt(bucket).Clear(/*arenaDropped=*/true); });
  FCrowds.CloseAll();
  FArena.ReleaseAll();
  InvalidateTotals();
}

void THashTable::Delete(std::string_view S) {
  FinishPendingAdds();
  BucketRef bucket = GetBucket(S);
  const int position = bucket.IndexOf(S);
  if (position < 0) return;
  bucket.Delete(position);
  InvalidateTotals();
}

void THashTable::Add(std::string_view S, void* AObject) {
  if (!FPending->Accepts(S)) {
    FinishPendingAdds();
    AddNow(S, AObject, HashOf(S), nullptr);
    return;
  }
  // Carrying out the oldest add below may rehash; the bucket count says which table this
  // bucket was computed for.
  const int bucketCount = FBucketCount;
  const int bucket = HashOf(S);
  if (FPending->Full()) {
    std::string_view key;
    const PendingAdd oldest = FPending->PopOldest(key);
    AddNow(key, oldest.object, oldest.bucketCount == FBucketCount ? oldest.bucket : HashOf(key),
           oldest.hashed ? &oldest.keyHash : nullptr);
  }
  FPending->Push(S, AObject, bucket, bucketCount);
  std::string_view key;
  if (FPending->BatchDue()) {
    constexpr int batch = AddQueue::kBatch;
    for (int age = 0; age < batch && age < FPending->Size(); ++age) {
      const PendingAdd& waiting = FPending->FromNewest(age, key);
      if (waiting.bucketCount == FBucketCount) Prefetch(&FBuckets[waiting.bucket]);
    }
    // First one line of each block, in few instructions, for the page searches to overlap; then
    // the rest of each, whose pages are found by then.
    const int blocks = std::min(2 * batch, FPending->Size());
    for (int age = batch; age < blocks; ++age) {
      const PendingAdd& waiting = FPending->FromNewest(age, key);
      if (waiting.bucketCount == FBucketCount)
        if (const hashtable_detail::Block* block = FBuckets[waiting.bucket].block) Prefetch(block);
    }
    for (int age = batch; age < blocks; ++age) {
      const PendingAdd& waiting = FPending->FromNewest(age, key);
      if (waiting.bucketCount == FBucketCount) BucketAt(waiting.bucket).PrefetchBlock();
    }
  }
  if (FPending->Size() > AddQueue::kCrowdFetchAge) {
    const PendingAdd& waiting = FPending->FromNewest(AddQueue::kCrowdFetchAge, key);
    if (waiting.bucketCount == FBucketCount) BucketAt(waiting.bucket).PrefetchCrowd();
  }
  if (FPending->Size() > AddQueue::kIndexFetchAge) {
    PendingAdd& waiting = FPending->FromNewest(AddQueue::kIndexFetchAge, key);
    if (waiting.bucketCount == FBucketCount)
      waiting.hashed = BucketAt(waiting.bucket).PrefetchCrowdIndex(key, waiting.keyHash);
  }
}

void THashTable::AddNow(std::string_view S, void* AObject, int Bucket, const uint64_t* KeyHash) {
  MarkTouched(Bucket);
  BucketRef bucket = BucketAt(Bucket);
  const int before = bucket.Count();
  bucket.Add(S, AObject, KeyHash);
  if (bucket.Count() != before) {
    InvalidateTotals();
    CheckRehash(before);
  }
}

void THashTable::FinishPendingAdds() {
  // Inside a rehash the queued adds wait: they belong after the keys being moved.
  if (FRehashing) return;
  while (!FPending->Empty()) {
    std::string_view key;
    const PendingAdd oldest = FPending->PopOldest(key);
    AddNow(key, oldest.object, oldest.bucketCount == FBucketCount ? oldest.bucket : HashOf(key),
           oldest.hashed ? &oldest.keyHash : nullptr);
  }
}

void THashTable::CheckRehash(int ABucketKeyCount) {
  if (FRehashing) return;
  if (ABucketKeyCount > FBucketSizeLimit) Rehash();
}

void THashTable::Rehash() {
  FRehashing = true;
  try {
    if (FBucketCount < MaxBucketCount) Resize(LimitBucketCount(GrowBucketCount(FBucketCount)), 2);
  } catch (...) {
    FRehashing = false;
    throw;
  }
  FRehashing = false;
}

THashTableBig::THashTableBig(int ABucketCapacity) : THashTable(MaxBucketCount, ABucketCapacity) {}

int THashTableBig::HashOf(std::string_view S) {
  return BucketOf(S);
}

namespace {

// 15 to the powers 0 to 8, below 2^32.
constexpr std::array<uint32_t, 9> kPowersOf15 = {1u,      15u,       225u,       3375u,      50625u,
                                                 759375u, 11390625u, 170859375u, 2562890625u};

// hash * 15 + byte over a word's eight bytes in memory order, starting from zero: pairs, then
// fours, then the eight, each lane far below overflowing into the next, so that a word costs three
// multiplications that do not wait on the hash so far.
uint32_t Base15(uint64_t word) {
  constexpr uint64_t kBytes = 0x00FF00FF00FF00FFull;
  constexpr uint64_t kPairs = 0x0000FFFF0000FFFFull;
  const uint64_t pairs = (word & kBytes) * 15 + ((word >> 8) & kBytes);
  const uint64_t fours = (pairs & kPairs) * 225 + ((pairs >> 16) & kPairs);
  return static_cast<uint32_t>((fours & 0xFFFFFFFFu) * 50625 + (fours >> 32));
}

uint32_t ShortKeyHash(const unsigned char* bytes, std::size_t length) {
  uint32_t hash = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      hash = hash * kPowersOf15[8] + Base15(word);
    }
    const std::size_t rest = length - i;
    if (rest == 0) return hash;
    // The last bytes at the top of a word, zeros below them adding nothing: read as the word that
    // ends the key when there is one, so no byte past the key is touched.
    uint64_t word = 0;
    if (length >= 8) {
      std::memcpy(&word, bytes + length - 8, 8);
      word &= ~uint64_t{0} << (8 * (8 - rest));
    } else {
      std::memcpy(reinterpret_cast<char*>(&word) + 8 - rest, bytes, rest);
    }
    return hash * kPowersOf15[rest] + Base15(word);
  } else {
    for (std::size_t i = 0; i < length; ++i) hash = hash * 15u + bytes[i];
    return hash;
  }
}

}  // namespace

int THashTableBig::BucketOf(std::string_view S) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(S.data());
  const std::size_t length = S.size();
  uint32_t hash = 0;
  if (length < 32) {
    hash = ShortKeyHash(bytes, length);
  } else {
    hashtable_detail::ForEachSampledByte(bytes, length,
                                         [&](unsigned char byte) { hash = hash * 15u + byte; });
  }
  return static_cast<int>(hash & 0xFFFFF);
}

void THashTableBig::Resize(int, int) {}
