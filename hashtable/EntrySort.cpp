#include "hashtable/EntrySort.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "hashtable/KeyOrder.h"
#include "hashtable/KeyRecord.h"
#include "hashtable/Prefetch.h"

namespace hashtable_detail {

namespace {

// An entry being sorted, with seven of its key's bytes from the current depth on and how many of
// them the key has: comparing two such words orders the keys as far as those bytes go. Sorting
// these small items touches each key record once per seven bytes of common prefix, where a
// comparison sort would fetch both keys at every comparison.
struct Item {
  uint64_t bytes;
  uint32_t keyOffset;
  uint32_t index;  // the entry's place before sorting
};

constexpr uint64_t kLengthMask = 0xFF;
constexpr std::size_t kStep = 7;
constexpr std::size_t kFewItems = 24;  // sorted by comparing whole keys

uint64_t BytesAt(std::string_view key, std::size_t depth) {
  const std::size_t rest = key.size() - depth;
  if (rest > kStep) {
    uint64_t word;
    std::memcpy(&word, key.data() + depth, sizeof word);
    return (__builtin_bswap64(word) & ~kLengthMask) | kStep;
  }
  uint64_t bytes = 0;
  for (std::size_t i = 0; i < rest; ++i)
    bytes |= static_cast<uint64_t>(static_cast<unsigned char>(key[depth + i])) << (56 - 8 * i);
  return bytes | rest;
}

bool ByBytes(const Item& a, const Item& b) {
  return a.bytes != b.bytes ? a.bytes < b.bytes : a.index < b.index;
}

// The items' keys agree on their first `depth` bytes.
void SortItems(Item* items, std::size_t count, std::size_t depth, const CrowdKeys& keys) {
  const auto keyOf = [&keys](const Item& item) { return RecordAt(keys.Record(item.keyOffset)); };
  // The largest group is sorted in this loop, the others by recursion, which keeps the stack
  // shallow however long the keys' common prefixes are.
  while (count > 1) {
    if (count <= kFewItems) {
      std::sort(items, items + count, [&](const Item& a, const Item& b) {
        const int order = CompareKeys(keyOf(a).substr(depth), keyOf(b).substr(depth));
        return order != 0 ? order < 0 : a.index < b.index;
      });
      return;
    }
    constexpr std::size_t kAhead = 8;
    // How far all the keys agree is measured in the same pass, whose bytes are in the cache by
    // then: long common heads, as in lists of URLs or paths, are passed in one step.
    const std::string_view first = keyOf(items[0]).substr(depth);
    std::size_t shared = first.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) Prefetch(keys.Record(items[i + kAhead].keyOffset) + depth);
      const std::string_view key = keyOf(items[i]);
      items[i].bytes = BytesAt(key, depth);
      shared = SharedLength(first, key.substr(depth), shared);
    }
    const bool allAgree = std::all_of(
        items + 1, items + count, [&](const Item& item) { return item.bytes == items[0].bytes; });
    if (allAgree) {
      if ((items[0].bytes & kLengthMask) != kStep) return;  // equal keys, in their order
      depth += shared;
      continue;
    }
    std::sort(items, items + count, ByBytes);
    Item* largest = nullptr;
    std::size_t largestCount = 0;
    // Sorted, the items' records are far apart: the groups' sorts each wait on theirs unless
    // they are asked for ahead.
    std::size_t fetched = 0;
    for (std::size_t begin = 0, end; begin < count; begin = end) {
      for (end = begin + 1; end < count && items[end].bytes == items[begin].bytes;) ++end;
      for (; fetched < std::min(count, end + kAhead * 4); ++fetched) {
        const uint64_t bytes = items[fetched].bytes;
        if ((fetched + 1 < count && items[fetched + 1].bytes == bytes) ||
            (fetched > 0 && items[fetched - 1].bytes == bytes))
          Prefetch(keys.Record(items[fetched].keyOffset) + depth + kStep);
      }
      // Only keys with more bytes to come can still differ.
      if (end - begin < 2 || (items[begin].bytes & kLengthMask) != kStep) continue;
      if (end - begin > largestCount) {
        if (largest) SortItems(largest, largestCount, depth + kStep, keys);
        largest = items + begin;
        largestCount = end - begin;
      } else {
        SortItems(items + begin, end - begin, depth + kStep, keys);
      }
    }
    items = largest;
    count = largestCount;
    depth += kStep;
  }
}

}  // namespace

void SortEntries(Block& block, uint32_t first, uint32_t last, const CrowdKeys& keys) {
  Entry* entries = block.Entries();
  std::vector<Item> items(last - first);
  for (uint32_t i = first; i < last; ++i) items[i - first] = Item{0, entries[i].keyOffset, i};
  SortItems(items.data(), items.size(), 0, keys);

  const std::vector<Entry> unsorted(entries + first, entries + last);
  for (std::size_t i = 0; i < items.size(); ++i)
    entries[first + i] = unsorted[items[i].index - first];
  if (block.objects) {
    const std::vector<void*> objects(block.objects + first, block.objects + last);
    for (std::size_t i = 0; i < items.size(); ++i)
      block.objects[first + i] = objects[items[i].index - first];
  }
}

}  // namespace hashtable_detail
