// Sorting of keys by their leading bytes held as numbers: an in-place radix sort on the first
// twelve bytes; keys that share all twelve are sorted the same way on their next twelve, and so
// on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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
// Items between asking for a key's place and for its bytes, and between those and their reading:
// enough to cover a fetch from memory.
constexpr std::size_t kAhead = 32;

inline unsigned ByteAt(const PrefixItem& item, std::size_t depth) {
  return depth < 8 ? static_cast<unsigned>(item.rank >> (56 - 8 * depth)) & 0xFF
                   : static_cast<unsigned>(item.next >> (24 - 8 * (depth - 8))) & 0xFF;
}

inline bool HeldBefore(const PrefixItem& a, const PrefixItem& b) {
  return a.rank != b.rank ? a.rank < b.rank : a.next < b.next;
}

inline bool HeldSame(const PrefixItem& a, const PrefixItem& b) {
  return a.rank == b.rank && a.next == b.next;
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

// Items that share every byte their numbers hold: their keys' next bytes are fetched for all such
// stretches in one pass, where the fetches can be asked for far ahead, instead of stretch by
// stretch, as most stretches are a few items.
struct Tied {
  std::size_t begin;
  std::size_t size;
  // The bytes before those the numbers hold.
  std::size_t offset;
};

// Sorts items [begin, begin + n) by the bytes their numbers hold, from `depth` on; the stretches
// left tied go to `tied`.
inline void SortHeld(PrefixItem* items, std::size_t begin, std::size_t n, std::size_t offset,
                     std::size_t depth, std::vector<Tied>& tied) {
  PrefixItem* const at = items + begin;
  while (true) {
    if (depth == kHeld) {
      tied.push_back({begin, n, offset});
      return;
    }
    if (n < kSmall) {
      // Most stretches this small hold a handful of items, which an insertion sort orders fastest.
      for (std::size_t i = 1; i < n; ++i) {
        const PrefixItem item = at[i];
        std::size_t to = i;
        for (; to > 0 && HeldBefore(item, at[to - 1]); --to) at[to] = at[to - 1];
        at[to] = item;
      }
      for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        while (end < n && HeldSame(at[i], at[end])) ++end;
        if (end - i > 1) tied.push_back({begin + i, end - i, offset});
        i = end;
      }
      return;
    }
    // Keys of one kind use few byte values at a place, such as digits: the loops over the byte
    // values run only over those between the least and the greatest met.
    std::size_t counts[256];
    unsigned least = ByteAt(at[0], depth);
    unsigned greatest = least;
    counts[least] = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned b = ByteAt(at[i], depth);
      for (; b < least; --least) counts[least - 1] = 0;
      for (; b > greatest; ++greatest) counts[greatest + 1] = 0;
      ++counts[b];
    }
    if (least == greatest) {
      // Keys sharing a long head: one pass finds where they first differ.
      depth = FirstDifference(at, n);
      continue;
    }
    std::size_t heads[256];
    std::size_t ends[256];
    std::size_t sum = 0;
    for (unsigned b = least; b <= greatest; ++b) {
      heads[b] = sum;
      sum += counts[b];
      ends[b] = sum;
    }
    // Each item is swapped straight into its bucket's next free place.
    for (unsigned b = least; b <= greatest; ++b) {
      while (heads[b] < ends[b]) {
        PrefixItem item = at[heads[b]];
        unsigned to = ByteAt(item, depth);
        while (to != b) {
          std::swap(item, at[heads[to]++]);
          to = ByteAt(item, depth);
        }
        at[heads[b]++] = item;
      }
    }
    std::size_t from = 0;
    for (unsigned b = least; b <= greatest; ++b) {
      if (counts[b] > 1) SortHeld(items, begin + from, counts[b], offset, depth + 1, tied);
      from += counts[b];
    }
    return;
  }
}

// The items of tied stretches one after another.
class TiedWalk {
 public:
  explicit TiedWalk(const std::vector<Tied>& tied) : tied_(tied) { Settle(); }
  bool Done() const { return stretch_ == tied_.size(); }
  std::size_t Item() const { return tied_[stretch_].begin + at_; }
  // Where the bytes after those held begin.
  std::size_t From() const { return tied_[stretch_].offset + kHeld; }
  void Next() {
    ++at_;
    Settle();
  }

 private:
  void Settle() {
    while (stretch_ < tied_.size() && at_ == tied_[stretch_].size) {
      ++stretch_;
      at_ = 0;
    }
  }
  const std::vector<Tied>& tied_;
  std::size_t stretch_ = 0;
  std::size_t at_ = 0;
};

// Gives every item of the tied stretches the numbers of its key's next bytes.
template <typename Keys>
void Refill(PrefixItem* items, const std::vector<Tied>& tied, const Keys& keys) {
  TiedWalk place(tied);
  TiedWalk fetch(tied);
  for (std::size_t i = 0; i < 2 * kAhead && !place.Done(); ++i, place.Next()) {
    keys.AskForPlace(items[place.Item()].key);
    if (i >= kAhead) {
      keys.AskForBytes(items[fetch.Item()].key, fetch.From());
      fetch.Next();
    }
  }
  for (TiedWalk walk(tied); !walk.Done(); walk.Next()) {
    if (!place.Done()) {
      keys.AskForPlace(items[place.Item()].key);
      place.Next();
    }
    if (!fetch.Done()) {
      keys.AskForBytes(items[fetch.Item()].key, fetch.From());
      fetch.Next();
    }
    PrefixItem& item = items[walk.Item()];
    const std::string_view bytes = keys.Bytes(item.key);
    item = PrefixItemOf(bytes.substr(std::min(walk.From(), bytes.size())), item.key);
  }
}

}  // namespace prefix_sort_detail

// Sorts ascending by the keys' bytes, the items' numbers made by PrefixItemOf. `keys` tells a
// key's bytes through Bytes(key), and is asked for them ahead through AskForPlace(key) and, a
// little later, AskForBytes(key, from) for those from `from` on.
template <typename Keys>
void SortByPrefix(PrefixItem* items, std::size_t n, const Keys& keys) {
  using namespace prefix_sort_detail;
  std::vector<Tied> tied;
  if (n > 1) SortHeld(items, 0, n, 0, 0, tied);
  std::vector<Tied> still;
  while (!tied.empty()) {
    Refill(items, tied, keys);
    still.clear();
    for (const Tied& t : tied) {
      PrefixItem* const at = items + t.begin;
      if (std::all_of(at, at + t.size,
                      [](const PrefixItem& item) { return item.rank == 0 && item.next == 0; })) {
        // Every key ends here, which only keys holding NUL bytes can do while tied.
        std::sort(at, at + t.size, [&keys](const PrefixItem& a, const PrefixItem& b) {
          return keys.Bytes(a.key) < keys.Bytes(b.key);
        });
      } else {
        SortHeld(items, t.begin, t.size, t.offset + kHeld, 0, still);
      }
    }
    tied.swap(still);
  }
}

}  // namespace lineengine
