// Sorting of keys by their leading bytes held as numbers: the keys are first placed in groups by
// their first two bytes, which leaves groups a cache holds; an in-place radix sort orders each
// group on the twelve bytes after those two; keys that share all twelve are sorted the same way
// on their next twelve, and so on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/PageArray.h"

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

// Bytes that place a key in its group before the numbers take over, and the groups they make.
constexpr std::size_t kPlaced = 2;
constexpr std::size_t kGroups = std::size_t{1} << (8 * kPlaced);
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

// Sorts the tied stretches on their keys' next bytes, and so on until none is left tied.
template <typename Keys>
void SortTied(PrefixItem* items, std::vector<Tied>& tied, const Keys& keys) {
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

// A key's group: its first two bytes, a short key's padded with zero bytes as in the numbers.
inline std::size_t GroupOf(std::string_view bytes) {
  const auto at = [&bytes](std::size_t i) {
    return i < bytes.size() ? static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) : 0;
  };
  return at(0) << 8 | at(1);
}

}  // namespace prefix_sort_detail

// Sorts ascending by their bytes the keys that forEachKey(visit) calls visit(key) for, the same
// ones in the same order each of the two times it is called: `sorted` ends up holding them in
// order, as the items' `key` (their numbers are spent). `keys` tells a key's bytes through
// Bytes(key), and is asked for them ahead through AskForPlace(key) and, a little later,
// AskForBytes(key, from) for those from `from` on.
template <typename Keys, typename ForEachKey>
void SortKeysByPrefix(const ForEachKey& forEachKey, const Keys& keys,
                      os::PageArray<PrefixItem>& sorted) {
  using namespace prefix_sort_detail;
  // Both passes read the keys in the caller's order, which is where they lie for a tally.
  std::vector<std::size_t> groupEnds(kGroups + 1, 0);
  forEachKey([&](std::uint32_t key) { ++groupEnds[GroupOf(keys.Bytes(key)) + 1]; });
  for (std::size_t g = 1; g <= kGroups; ++g) groupEnds[g] += groupEnds[g - 1];
  // Each item is placed at random among millions: in huge pages, most placings find their page
  // without a walk, and the pages need no clearing beside the system's.
  sorted = os::PageArray<PrefixItem>(groupEnds[kGroups]);
  forEachKey([&](std::uint32_t key) {
    const std::string_view bytes = keys.Bytes(key);
    sorted[groupEnds[GroupOf(bytes)]++] =
        PrefixItemOf(bytes.substr(std::min(kPlaced, bytes.size())), key);
  });
  // Each group's end has moved to the next one's start.
  std::vector<Tied> tied;
  for (std::size_t g = 0, begin = 0; g < kGroups; begin = groupEnds[g++]) {
    if (groupEnds[g] - begin > 1)
      SortHeld(sorted.Data(), begin, groupEnds[g] - begin, kPlaced, 0, tied);
  }
  SortTied(sorted.Data(), tied, keys);
}

// Sorts ascending by the keys' bytes the `n` items made by PrefixItemOf, without placing them in
// groups first: for a few keys, or keys a cache already holds.
template <typename Keys>
void SortByPrefix(PrefixItem* items, std::size_t n, const Keys& keys) {
  using namespace prefix_sort_detail;
  std::vector<Tied> tied;
  if (n > 1) SortHeld(items, 0, n, 0, 0, tied);
  SortTied(items, tied, keys);
}

}  // namespace lineengine
