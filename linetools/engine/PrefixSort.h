// Sorting of keys by their leading bytes held as numbers: an in-place radix sort on the first
// twelve bytes, which leaves only keys that share all twelve to a comparison of the rest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lineengine {

// A key's first twelve bytes as numbers that compare as the bytes do (a short key is padded with
// zero bytes, which no line holds), and which key it is.
struct PrefixItem {
  std::uint64_t rank;
  std::uint32_t next;
  std::uint32_t key;
};

// The first eight bytes from `from` on as such a number.
inline std::uint64_t PrefixOf(std::string_view bytes, std::size_t from = 0) {
  unsigned char head[8] = {};
  if (from < bytes.size())
    std::memcpy(head, bytes.data() + from, std::min<std::size_t>(bytes.size() - from, 8));
  std::uint64_t prefix;
  std::memcpy(&prefix, head, 8);
  return __builtin_bswap64(prefix);
}

inline PrefixItem PrefixItemOf(std::string_view bytes, std::uint32_t key) {
  return {PrefixOf(bytes), static_cast<std::uint32_t>(PrefixOf(bytes, 8) >> 32), key};
}

namespace prefix_sort_detail {

// Bytes a pass of the radix sort reads from the numbers before they are refilled from the keys.
constexpr std::size_t kHeld = 12;
// Below this many items a comparison sort is faster than another pass.
constexpr std::size_t kSmall = 48;

inline unsigned ByteAt(const PrefixItem& item, std::size_t depth) {
  return depth < 8 ? static_cast<unsigned>(item.rank >> (56 - 8 * depth)) & 0xFF
                   : static_cast<unsigned>(item.next >> (24 - 8 * (depth - 8))) & 0xFF;
}

// The first of the bytes held where the items differ, or kHeld when they are all the same.
inline std::size_t FirstDifference(const PrefixItem* items, std::size_t n) {
  std::uint64_t rank = 0;
  std::uint32_t next = 0;
  for (std::size_t i = 1; i < n; ++i) {
    rank |= items[i].rank ^ items[0].rank;
    next |= items[i].next ^ items[0].next;
  }
  if (rank != 0) return static_cast<std::size_t>(__builtin_clzll(rank)) / 8;
  if (next != 0) return 8 + static_cast<std::size_t>(__builtin_clz(next)) / 8;
  return kHeld;
}

// `offset`: the bytes all items share before those their numbers hold.
template <typename Keys, typename Less>
void Sort(PrefixItem* items, std::size_t n, std::size_t offset, std::size_t depth, const Keys& keys,
          Less& less) {
  while (true) {
    if (depth == kHeld) {
      // Keys sharing long heads, such as numbered names: the next bytes are fetched once each.
      offset += kHeld;
      depth = 0;
      for (std::size_t i = 0; i < n; ++i) {
        // Keys lie anywhere: ask for their places, then their bytes, some items ahead.
        if (i + 32 < n) keys.AskForPlace(items[i + 32].key);
        if (i + 16 < n) keys.AskForBytes(items[i + 16].key);
        const std::string_view bytes = keys.Bytes(items[i].key);
        items[i] = PrefixItemOf(bytes.substr(std::min(offset, bytes.size())), items[i].key);
      }
      if (std::all_of(items, items + n,
                      [](const PrefixItem& item) { return item.rank == 0 && item.next == 0; })) {
        std::sort(items, items + n, less);
        return;
      }
    }
    if (n < kSmall) {
      std::sort(items, items + n, less);
      return;
    }
    std::size_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++counts[ByteAt(items[i], depth)];
    if (counts[ByteAt(items[0], depth)] == n) {
      // Keys sharing a long head: one pass finds where they first differ.
      depth = FirstDifference(items, n);
      continue;
    }
    std::size_t heads[256];
    std::size_t ends[256];
    std::size_t at = 0;
    for (int b = 0; b < 256; ++b) {
      heads[b] = at;
      at += counts[b];
      ends[b] = at;
    }
    // Each item is swapped straight into its bucket's next free place.
    for (unsigned b = 0; b < 256; ++b) {
      while (heads[b] < ends[b]) {
        PrefixItem item = items[heads[b]];
        unsigned to = ByteAt(item, depth);
        while (to != b) {
          std::swap(item, items[heads[to]++]);
          to = ByteAt(item, depth);
        }
        items[heads[b]++] = item;
      }
    }
    std::size_t begin = 0;
    for (int b = 0; b < 256; ++b) {
      if (counts[b] > 1) Sort(items + begin, counts[b], offset, depth + 1, keys, less);
      begin += counts[b];
    }
    return;
  }
}

}  // namespace prefix_sort_detail

// Sorts ascending by the keys' bytes, the items' numbers made by PrefixItemOf. `keys` tells a
// key's bytes through Bytes(key), and is asked for them ahead through AskForPlace(key) and, a
// little later, AskForBytes(key).
template <typename Keys>
void SortByPrefix(PrefixItem* items, std::size_t n, const Keys& keys) {
  auto less = [&keys](const PrefixItem& a, const PrefixItem& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.next != b.next) return a.next < b.next;
    return keys.Bytes(a.key) < keys.Bytes(b.key);
  };
  if (n > 1) prefix_sort_detail::Sort(items, n, 0, 0, keys, less);
}

}  // namespace lineengine
