#include "hashtable/BucketRef.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hashtable/KeyOrder.h"
#include "hashtable/Prefetch.h"

namespace hashtable_detail {

namespace {

// A key's record in the key area: its length as a base-128 varint, then its bytes.
std::size_t VarintSize(std::size_t n) {
  std::size_t size = 1;
  for (; n >= 0x80; n >>= 7) ++size;
  return size;
}

char* PutVarint(char* out, std::size_t n) {
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7F) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}

const char* GetVarint(const char* in, std::size_t& n) {
  n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    n |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return in;
  }
}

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

std::string_view BucketRef::KeyAt(const Entry& entry) const {
  std::size_t length;
  const char* bytes = GetVarint(h_.block->KeyArea() + entry.keyOffset, length);
  return {bytes, length};
}

int BucketRef::CompareEntry(const Entry& entry, uint32_t prefix, std::string_view key) const {
  if (entry.prefix != prefix) return entry.prefix < prefix ? -1 : 1;
  return CompareKeys(KeyAt(entry), key);
}

void* BucketRef::GetObject(int index) const {
  return h_.block->objects ? h_.block->objects[index] : nullptr;
}

void BucketRef::PutObject(int index, void* object) {
  if (!h_.block->objects) {
    if (!object) return;
    EnsureObjects();
  }
  h_.block->objects[index] = object;
}

bool BucketRef::Find(std::string_view key, int& index) const {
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
  const uint32_t prefix = KeyPrefix(key);
  for (int i = 0; i < Count(); ++i)
    if (CompareEntry(h_.block->Entries()[i], prefix, key) == 0) return i;
  return -1;
}

void BucketRef::InsertItem(int index, std::string_view key, void* object) {
  std::string ownCopy;  // the key may be one of this bucket's own, which growing would move
  if (Inside(key, h_.block)) key = ownCopy.assign(key);
  const int capacity = Capacity();
  if (Count() == capacity)
    SetCapacity(capacity + (capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4));

  const std::size_t recordBytes = VarintSize(key.size()) + key.size();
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
  char* record = block->KeyArea() + block->keyBytesUsed;
  std::memcpy(PutVarint(record, key.size()), key.data(), key.size());
  entries[index] = Entry{KeyPrefix(key), block->keyBytesUsed};
  block->keyBytesUsed += static_cast<uint32_t>(recordBytes);
  ++h_.count;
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

void BucketRef::Delete(int index) {
  Block* block = h_.block;
  const std::size_t later = h_.count - static_cast<uint32_t>(index) - 1;
  std::memmove(block->Entries() + index, block->Entries() + index + 1, later * sizeof(Entry));
  if (block->objects)
    std::memmove(block->objects + index, block->objects + index + 1, later * sizeof(void*));
  --h_.count;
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
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return CompareKeys(KeyAt(block->Entries()[a]), KeyAt(block->Entries()[b])) < 0;
  });
  std::vector<Entry> entries(block->Entries(), block->Entries() + h_.count);
  for (uint32_t i = 0; i < h_.count; ++i) block->Entries()[i] = entries[order[i]];
  if (block->objects) {
    std::vector<void*> objects(block->objects, block->objects + h_.count);
    for (uint32_t i = 0; i < h_.count; ++i) block->objects[i] = objects[order[i]];
  }
}

void BucketRef::PrefetchBlock() const {
  const char* block = reinterpret_cast<const char*>(h_.block);
  if (!block) return;
  // The block's size is not known without reading it; its count gives a fair guess (an entry
  // and a short key's record per key), within bounds that keep crowded buckets from flooding
  // the cache.
  constexpr std::size_t kLine = 64;
  constexpr std::size_t kBytesPerKey = sizeof(Entry) + 32;
  const std::size_t guess = sizeof(Block) + (h_.count + 1) * kBytesPerKey;
  const std::size_t lines = std::clamp<std::size_t>((guess + kLine - 1) / kLine + 1, 2, 16);
  for (std::size_t line = 0; line < lines; ++line) Prefetch(block + kLine * line);
}

void BucketRef::MakeRoom(std::size_t recordBytes) {
  Block* old = h_.block;
  if (old && h_.count < old->places && old->keyBytesCapacity - old->keyBytesUsed >= recordBytes)
    return;

  std::size_t liveBytes = 0;
  for (uint32_t i = 0; i < h_.count; ++i) {
    const std::string_view key = KeyAt(old->Entries()[i]);
    liveBytes += VarintSize(key.size()) + key.size();
  }
  const uint32_t places = !old                     ? 4
                          : h_.count < old->places ? old->places
                                                   : old->places + std::max(old->places / 4, 2u);
  // Room for a couple more keys like this one and a quarter more after that: growing often
  // costs less here than the memory slack would, and no slack to speak of for huge keys.
  constexpr std::size_t kExactFit = std::size_t{64} << 10;
  const std::size_t wanted = liveBytes + recordBytes;
  const std::size_t keyBytes = wanted > kExactFit ? wanted
                               : !old             ? 3 * wanted
                                                  : wanted + wanted / 4;
  const std::size_t head = sizeof(Block) + places * sizeof(Entry);
  if (keyBytes > UINT32_MAX - head) throw std::length_error("Key too long for the hash table");

  std::size_t granted;
  void* memory = space_.Arena->Allocate(head + keyBytes, granted);
  auto* block = new (memory) Block{places, 0, static_cast<uint32_t>(granted - head), 0, nullptr};
  for (uint32_t i = 0; i < h_.count; ++i) {
    const Entry& entry = old->Entries()[i];
    const std::string_view key = KeyAt(entry);
    char* record = block->KeyArea() + block->keyBytesUsed;
    std::memcpy(PutVarint(record, key.size()), key.data(), key.size());
    block->Entries()[i] = Entry{entry.prefix, block->keyBytesUsed};
    block->keyBytesUsed += static_cast<uint32_t>(VarintSize(key.size()) + key.size());
  }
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
  if (block->objects) space_.Arena->Release(block->objects, block->places * sizeof(void*));
  space_.Arena->Release(block, block->Bytes());
  h_.block = nullptr;
}

}  // namespace hashtable_detail
