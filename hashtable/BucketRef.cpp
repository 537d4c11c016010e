#include "hashtable/BucketRef.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hashtable/EntrySort.h"
#include "hashtable/KeyHash.h"
#include "hashtable/KeyOrder.h"
#include "hashtable/KeyRecord.h"
#include "hashtable/Prefetch.h"

namespace hashtable_detail {

namespace {

bool Inside(std::string_view key, const Block* block) {
  const auto* begin = reinterpret_cast<const char*>(block);
  return block && std::less_equal<>()(begin, key.data()) &&
         std::less<>()(key.data(), begin + block->Bytes());
}

}  // namespace

int BucketRef::Capacity() const {
  return h_.capacityCode == 0 ? space_.DefaultCapacity : static_cast<int>(h_.capacityCode - 1);
}

void BucketRef::SetCapacity(int capacity) {
  h_.capacityCode = static_cast<uint32_t>(capacity) + 1;
}

int BucketRef::CompareEntry(const Entry& entry, uint32_t prefix, std::string_view key) const {
  if (entry.prefix != prefix) return entry.prefix < prefix ? -1 : 1;
  return CompareKeys(KeyAt(entry), key);
}

void* BucketRef::GetObject(int index) const {
  Settle();
  return h_.block->objects ? h_.block->objects[index] : nullptr;
}

void BucketRef::PutObject(int index, void* object) {
  Settle();
  if (!h_.block->objects) {
    if (!object) return;
    EnsureObjects();
  }
  h_.block->objects[index] = object;
}

bool BucketRef::Find(std::string_view key, int& index) const {
  Settle();
  const uint32_t prefix = KeyPrefix(key);
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  const Entry* entries = h_.block ? h_.block->Entries() : nullptr;
  while (low <= high) {
    const int middle = (low + high) >> 1;
    const int order = CompareEntry(entries[middle], prefix, key);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (order == 0) {
        found = true;
        low = middle;
      }
    }
  }
  index = low;
  return found;
}

int BucketRef::IndexOf(std::string_view key) const {
  if (space_.Sorted) {
    int index;
    return Find(key, index) ? index : -1;
  }
  Settle();
  const uint32_t prefix = KeyPrefix(key);
  const Entry* entries = h_.block ? h_.block->Entries() : nullptr;
  const int count = Count();
  for (int i = 0; i < count; ++i)
    if (CompareEntry(entries[i], prefix, key) == 0) return i;
  return -1;
}

bool BucketRef::Contains(std::string_view key) const {
  if (h_.block && h_.block->crowd != 0) return InCrowdIndex(KeyHash(key), key);
  return IndexOf(key) >= 0;
}

void BucketRef::InsertItem(int index, std::string_view key, void* object) {
  Settle();
  Crowd* crowd = CrowdOf();
  Place(index, key, object, crowd ? KeyHash(key) : 0);
  if (crowd && space_.Sorted) crowd->sortedCount = h_.count;
}

void BucketRef::Place(int index, std::string_view key, void* object, uint64_t hash) {
  Crowd* crowd = CrowdOf();
  std::string ownCopy;  // the key may be one of this bucket's own, which growing would move
  if (!crowd && Inside(key, h_.block)) key = ownCopy.assign(key);
  const int capacity = Capacity();
  if (Count() == capacity)
    SetCapacity(capacity + (capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4));

  const std::size_t recordBytes = crowd ? 0 : VarintSize(key.size()) + key.size();
  MakeRoom(recordBytes);
  Block* block = h_.block;
  Entry* entries = block->Entries();
  const std::size_t later = h_.count - static_cast<uint32_t>(index);
  std::memmove(entries + index + 1, entries + index, later * sizeof(Entry));
  if (block->objects) {
    std::memmove(block->objects + index + 1, block->objects + index, later * sizeof(void*));
    block->objects[index] = object;
  } else if (object) {
    EnsureObjects();
    block->objects[index] = object;
  }
  if (crowd) {
    entries[index] = Entry{KeyPrefix(key), crowd->keys.Append(key, *space_.Arena)};
  } else {
    char* record = block->KeyArea() + block->keyBytesUsed;
    std::memcpy(PutVarint(record, key.size()), key.data(), key.size());
    entries[index] = Entry{KeyPrefix(key), block->keyBytesUsed};
    block->keyBytesUsed += static_cast<uint32_t>(recordBytes);
  }
  ++h_.count;
  if (crowd)
    crowd->index.Insert(hash, entries[index].keyOffset, *space_.Arena);
  else if (space_.Crowds && h_.count >= static_cast<uint32_t>(kCrowdedCount))
    BecomeCrowded();
}

int BucketRef::AddObject(std::string_view key, void* object) {
  int position = Count();
  if (space_.Sorted && Find(key, position)) {
    PutObject(position, object);
    return position;
  }
  InsertItem(position, key, object);
  return position;
}

void BucketRef::Add(std::string_view key, void* object, const uint64_t* knownHash) {
  if (h_.block == nullptr || h_.block->crowd == 0 || !space_.Sorted) {
    AddObject(key, object);
    return;
  }
  const uint64_t hash = knownHash ? *knownHash : KeyHash(key);
  if (!InCrowdIndex(hash, key)) {
    Place(Count(), key, object, hash);  // after the sorted run, until something reads by position
  } else if (object || h_.block->objects) {
    AddObject(key, object);
  }
}

void BucketRef::Delete(int index) {
  Settle();
  Block* block = h_.block;
  const Entry& entry = block->Entries()[index];
  if (Crowd* crowd = CrowdOf())
    crowd->index.Erase(KeyHash(KeyAt(entry)), entry.keyOffset);
  else
    DropRecord(entry.keyOffset);
  const std::size_t later = h_.count - static_cast<uint32_t>(index) - 1;
  std::memmove(block->Entries() + index, block->Entries() + index + 1, later * sizeof(Entry));
  if (block->objects)
    std::memmove(block->objects + index, block->objects + index + 1, later * sizeof(void*));
  --h_.count;
  if (Crowd* crowd = CrowdOf()) crowd->sortedCount = h_.count;
}

void BucketRef::DropRecord(uint32_t offset) {
  Block* block = h_.block;
  char* area = block->KeyArea();
  const std::string_view key = RecordAt(area + offset);
  const auto bytes = static_cast<uint32_t>(VarintSize(key.size()) + key.size());
  std::memmove(area + offset, area + offset + bytes, block->keyBytesUsed - offset - bytes);
  block->keyBytesUsed -= bytes;
  Entry* entries = block->Entries();
  for (uint32_t i = 0; i < h_.count; ++i)
    if (entries[i].keyOffset > offset) entries[i].keyOffset -= bytes;
}

void BucketRef::Clear(bool arenaDropped) {
  if (h_.count > 0) {
    if (!arenaDropped) ReleaseStorage();
    h_.block = nullptr;
    h_.count = 0;
    SetCapacity(0);
  } else if (arenaDropped) {
    h_.block = nullptr;
  }
}

void BucketRef::Sort() {
  if (h_.count < 2) return;
  Block* block = h_.block;
  std::vector<uint32_t> order(h_.count);
  for (uint32_t i = 0; i < h_.count; ++i) order[i] = i;
  const Entry* const held = block->Entries();
  // Keys whose leading bytes differ are in the order of their entries' prefixes; only the others
  // need their records read.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (held[a].prefix != held[b].prefix) return held[a].prefix < held[b].prefix;
    return CompareKeys(KeyAt(held[a]), KeyAt(held[b])) < 0;
  });
  std::vector<Entry> entries(block->Entries(), block->Entries() + h_.count);
  for (uint32_t i = 0; i < h_.count; ++i) block->Entries()[i] = entries[order[i]];
  if (block->objects) {
    std::vector<void*> objects(block->objects, block->objects + h_.count);
    for (uint32_t i = 0; i < h_.count; ++i) block->objects[i] = objects[order[i]];
  }
  if (Crowd* crowd = CrowdOf()) crowd->sortedCount = h_.count;
}

void BucketRef::PrefetchBlock() const {
  const char* block = reinterpret_cast<const char*>(h_.block);
  if (!block) return;
  if (h_.count >= static_cast<uint32_t>(kCrowdedCount)) {
    // A crowded bucket's add reads the block's first line and writes after its last entry.
    Prefetch(block);
    PrefetchForWrite(h_.block->Entries() + h_.count);
    return;
  }
  // The block's size is not known without reading it; its count gives a fair guess (an entry
  // and a short key's record per key), within bounds that keep crowded buckets from flooding
  // the cache.
  constexpr std::size_t kLine = 64;
  constexpr std::size_t kBytesPerKey = sizeof(Entry) + 32;
  const std::size_t guess = sizeof(Block) + (h_.count + 1) * kBytesPerKey;
  const std::size_t lines = std::clamp<std::size_t>((guess + kLine - 1) / kLine + 1, 2, 16);
  for (std::size_t line = 0; line < lines; ++line) Prefetch(block + kLine * line);
}

void BucketRef::PrefetchKey(int index) const {
  Prefetch(RecordOf(h_.block->Entries()[index]));
}

void BucketRef::PrefetchCrowdOf(const Block& block) const {
  const Crowd& crowd = (*space_.Crowds)[block.crowd];
  Prefetch(&crowd.index);
  Prefetch(&crowd.keys);
  Prefetch(&crowd.sortedCount);
}

bool BucketRef::PrefetchIndexSlot(std::string_view key, uint64_t& hash) const {
  if (h_.block->crowd == 0) return false;
  hash = KeyHash(key);
  const Crowd& crowd = *CrowdOf();
  crowd.index.Prefetch(hash);
  if (const char* next = crowd.keys.NextRecord()) PrefetchForWrite(next);
  return true;
}

void BucketRef::MakeRoom(std::size_t recordBytes) {
  Block* old = h_.block;
  if (old && h_.count < old->places && old->keyBytesCapacity - old->keyBytesUsed >= recordBytes)
    return;
  if (old && old->crowd != 0) {
    GrowCrowded();
    return;
  }

  // Delete closes the gap a record leaves, so the key area holds the live records and no more.
  const std::size_t liveBytes = old ? old->keyBytesUsed : 0;
  // A bucket of many keys grows its places and its key area by half, both at once: by a
  // quarter, one or the other at a time, it left blocks of about four times its size behind,
  // each first touched, which other buckets seldom fit.
  constexpr uint32_t kManyKeys = 64;
  const bool many = h_.count >= kManyKeys;
  const uint32_t places = !old                     ? 4
                          : many                   ? std::max(old->places, h_.count + h_.count / 2)
                          : h_.count < old->places ? old->places
                                                   : old->places + std::max(old->places / 4, 2u);
  // A new block has room for as many keys like this one as it has places, so that its first
  // growth waits for the fifth key; after that a quarter more: growing often costs less here
  // than the memory slack would, and no slack to speak of for huge keys.
  constexpr std::size_t kExactFit = std::size_t{64} << 10;
  const std::size_t wanted = liveBytes + recordBytes;
  const std::size_t keyBytes = wanted > kExactFit ? wanted
                               : !old             ? 4 * wanted
                               : many             ? wanted + wanted / 2
                                                  : wanted + wanted / 4;
  const std::size_t head = sizeof(Block) + places * sizeof(Entry);
  if (keyBytes > UINT32_MAX - head) throw std::length_error("Key too long for the hash table");

  std::size_t granted;
  void* memory = space_.Arena->Allocate(head + keyBytes, granted);
  auto* block = new (memory) Block{places, 0, static_cast<uint32_t>(granted - head), 0, nullptr};
  if (old) {
    // Offsets count from the start of the key area, which moves whole.
    std::memcpy(block->Entries(), old->Entries(), h_.count * sizeof(Entry));
    std::memcpy(block->KeyArea(), old->KeyArea(), liveBytes);
    block->keyBytesUsed = static_cast<uint32_t>(liveBytes);
  }
  ReplaceBlock(block);
}

void BucketRef::ReplaceBlock(Block* block) {
  Block* old = h_.block;
  if (old && old->objects) {
    h_.block = block;
    EnsureObjects();
    std::memcpy(block->objects, old->objects, h_.count * sizeof(void*));
    h_.block = old;
  }
  ReleaseStorage();
  h_.block = block;
}

void BucketRef::EnsureObjects() {
  Block* block = h_.block;
  if (block->objects) return;
  std::size_t granted;
  block->objects =
      static_cast<void**>(space_.Arena->Allocate(block->places * sizeof(void*), granted));
  std::memset(block->objects, 0, block->places * sizeof(void*));
}

void BucketRef::ReleaseStorage() {
  Block* block = h_.block;
  if (!block) return;
  CloseCrowd();
  if (block->objects) space_.Arena->Release(block->objects, block->places * sizeof(void*));
  space_.Arena->Release(block, block->Bytes());
  h_.block = nullptr;
}

void BucketRef::GrowCrowded() {
  // Only the entries move: the records stay in the crowd's keys, where the index finds them.
  // Doubling keeps the copies of a bucket that grows to millions of keys to about one each.
  Block* old = h_.block;
  const uint32_t places = 2 * old->places;
  const std::size_t head = sizeof(Block) + std::size_t{places} * sizeof(Entry);
  if (head > UINT32_MAX) throw std::length_error("Key too long for the hash table");
  std::size_t granted;
  void* memory = space_.Arena->Allocate(head, granted);
  auto* block =
      new (memory) Block{places, 0, static_cast<uint32_t>(granted - head), old->crowd, nullptr};
  std::memcpy(block->Entries(), old->Entries(), h_.count * sizeof(Entry));
  old->crowd = 0;  // the crowd moves with the entries
  ReplaceBlock(block);
}

Crowd* BucketRef::CrowdOf() const {
  return h_.block && h_.block->crowd != 0 ? &(*space_.Crowds)[h_.block->crowd] : nullptr;
}

bool BucketRef::InCrowdIndex(uint64_t hash, std::string_view key) const {
  const Crowd& crowd = *CrowdOf();
  return crowd.index.Find(
      hash, [&](uint32_t keyOffset) { return RecordAt(crowd.keys.Record(keyOffset)) == key; });
}

void BucketRef::BecomeCrowded() {
  // The records move to the crowd's keys and the block keeps room for entries only.
  Block* old = h_.block;
  const uint32_t places = 2 * h_.count;
  const std::size_t head = sizeof(Block) + std::size_t{places} * sizeof(Entry);
  std::size_t granted;
  void* memory = space_.Arena->Allocate(head, granted);
  auto* block = new (memory) Block{places, 0, static_cast<uint32_t>(granted - head), 0, nullptr};
  const uint32_t id = space_.Crowds->Open();
  Crowd& crowd = (*space_.Crowds)[id];
  crowd.keys.Expect(old->keyBytesUsed);
  for (uint32_t i = 0; i < h_.count; ++i) {
    const Entry& entry = old->Entries()[i];
    const std::string_view key = RecordAt(old->KeyArea() + entry.keyOffset);
    const uint32_t offset = crowd.keys.Append(key, *space_.Arena);
    block->Entries()[i] = Entry{entry.prefix, offset};
    crowd.index.Insert(KeyHash(key), offset, *space_.Arena);
  }
  crowd.sortedCount = h_.count;
  ReplaceBlock(block);
  block->crowd = id;
}

void BucketRef::SettleCrowd() const {
  Crowd& crowd = *CrowdOf();
  if (!space_.Sorted || crowd.sortedCount == h_.count) return;
  Block& block = *h_.block;
  const uint32_t count = h_.count;
  // Added keys are none of the run's, so sorting them with a short run gives the merge, without
  // a search of the run for each of many added keys.
  const uint32_t run = crowd.sortedCount < (count - crowd.sortedCount) / 8 ? 0 : crowd.sortedCount;
  SortEntries(block, run, count, crowd.keys);
  if (run == 0) {
    crowd.sortedCount = count;
    return;
  }

  // Each added key's place in the run, by binary search: the run may be long and its keys far
  // apart in memory, the added keys few. None of them is in the run already.
  Entry* entries = block.Entries();
  std::vector<uint32_t> places(count - run);
  uint32_t low = 0;
  for (uint32_t i = run; i < count; ++i) {
    const Entry& added = entries[i];
    const std::string_view key = KeyAt(added);
    low =
        static_cast<uint32_t>(std::partition_point(entries + low, entries + run,
                                                   [&](const Entry& e) {
                                                     return CompareEntry(e, added.prefix, key) < 0;
                                                   }) -
                              entries);
    places[i - run] = low;
  }
  // Merged from the back, each run entry moves once.
  const std::vector<Entry> addedEntries(entries + run, entries + count);
  std::vector<void*> addedObjects;
  if (block.objects) addedObjects.assign(block.objects + run, block.objects + count);
  uint32_t runEnd = run;
  for (uint32_t i = count - run; i-- > 0;) {
    const uint32_t place = places[i];
    std::memmove(entries + place + i + 1, entries + place, (runEnd - place) * sizeof(Entry));
    entries[place + i] = addedEntries[i];
    if (block.objects) {
      std::memmove(block.objects + place + i + 1, block.objects + place,
                   (runEnd - place) * sizeof(void*));
      block.objects[place + i] = addedObjects[i];
    }
    runEnd = place;
  }
  crowd.sortedCount = count;
}

void BucketRef::CloseCrowd() {
  if (!h_.block || h_.block->crowd == 0) return;
  CrowdOf()->keys.Release(*space_.Arena);
  CrowdOf()->index.Release(*space_.Arena);
  space_.Crowds->Close(h_.block->crowd);
  h_.block->crowd = 0;
}

}  // namespace hashtable_detail
