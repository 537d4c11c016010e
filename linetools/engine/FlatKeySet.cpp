// The flat set's filling: keys copied into the arena, slots and filter doubled at half full.
#include "linetools/engine/FlatKeySet.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace lineengine {

namespace {

constexpr std::uint64_t kFirstSlots = std::uint64_t{1} << 12;
// Keys hashed ahead of the one being filed, their slots fetched meanwhile.
constexpr std::size_t kAhead = 8;
// The arena room a thread filling the set with others takes at once.
constexpr std::uint64_t kSharedPiece = std::uint64_t{64} << 10;

// Hashes keys some keys ahead of the one being filed, fetching their slots meanwhile.
template <typename Insert>
bool AddAhead(const FlatKeySet& set, std::span<const std::string_view> keys, Insert&& insert) {
  std::array<std::uint64_t, kAhead> hashes;
  const std::size_t count = keys.size();
  for (std::size_t i = 0; i < std::min(count, kAhead); ++i) {
    hashes[i] = FlatKeySet::Hash(keys[i]);
    set.PrefetchSlot(hashes[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!insert(keys[i], hashes[i % kAhead])) return false;
    if (i + kAhead < count) {
      hashes[i % kAhead] = FlatKeySet::Hash(keys[i + kAhead]);
      set.PrefetchSlot(hashes[i % kAhead]);
    }
  }
  return true;
}

}  // namespace

FlatKeySet::FlatKeySet(std::uint64_t budget)
    : budget_(budget),
      // Only the pages written are taken: the arena is reserved once, as large as it may grow
      // and as a unit's 32-bit number reaches.
      arena_(std::min(budget, (std::uint64_t{0xFFFFFFFF} - 1) * kUnit)),
      slots_(kFirstSlots * sizeof(std::uint64_t)),
      filter_(FilterBytes(kFirstSlots)),
      mask_(kFirstSlots - 1) {}

bool FlatKeySet::Add(std::span<const std::string_view> keys) {
  return AddAhead(*this, keys,
                  [this](std::string_view key, std::uint64_t hash) { return Insert(key, hash); });
}

bool FlatKeySet::SharedFill::Add(std::span<const std::string_view> keys) {
  return AddAhead(set_, keys, [this](std::string_view key, std::uint64_t hash) {
    return set_.InsertShared(key, hash, *this);
  });
}

FlatKeySet::SharedFill::~SharedFill() {
  std::atomic_ref(set_.count_).fetch_add(added_, std::memory_order_relaxed);
}

bool FlatKeySet::Find(std::string_view key, std::uint64_t hash) const {
  const auto* slots = reinterpret_cast<const std::uint64_t*>(slots_.Data());
  for (std::uint64_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
    const std::uint64_t held = slots[slot];
    if (held == 0) return false;
    if ((held >> 32) == (hash >> 32) && Equal(KeyAt(held), key)) return true;
  }
}

bool FlatKeySet::Insert(std::string_view key, std::uint64_t hash) {
  if (Find(key, hash)) return true;
  if ((count_ + 1) * 2 > mask_ + 1 && !Refile((mask_ + 1) * 2)) return false;
  const std::uint64_t bytes = EntryBytes(key.size());
  if (key.size() > UINT32_MAX || arenaUsed_ + bytes > arena_.Size() ||
      arenaUsed_ + bytes + slots_.Size() + filter_.Size() > budget_)
    return false;
  CopyKey(arenaUsed_, key);
  auto* slots = reinterpret_cast<std::uint64_t*>(slots_.Data());
  std::uint64_t slot = hash & mask_;
  while (slots[slot] != 0) slot = (slot + 1) & mask_;
  slots[slot] = (hash & ~std::uint64_t{0xFFFFFFFF}) | (arenaUsed_ / kUnit + 1);
  *FilterWord(hash) |= FilterBits(hash);
  arenaUsed_ += bytes;
  ++count_;
  return true;
}

bool FlatKeySet::InsertShared(std::string_view key, std::uint64_t hash, SharedFill& fill) {
  if (key.size() > UINT32_MAX) return false;
  const std::uint64_t bytes = EntryBytes(key.size());
  // The slot this key's copy gets, once copied: a copy that loses its slot to the same key put
  // there meanwhile is written over by the share's next copy.
  std::uint64_t entry = 0;
  auto* slots = reinterpret_cast<std::uint64_t*>(slots_.Data());
  for (std::uint64_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
    std::atomic_ref<std::uint64_t> at(slots[slot]);
    std::uint64_t held = at.load(std::memory_order_acquire);
    while (held == 0) {
      if (entry == 0) {
        if (fill.used_ + bytes > fill.end_) {
          // Pieces are large enough that taking one is rare, and every piece is counted in the
          // budget whether filled or not.
          const std::uint64_t piece = std::max(bytes, kSharedPiece);
          const std::uint64_t start =
              std::atomic_ref(arenaUsed_).fetch_add(piece, std::memory_order_relaxed);
          if (start + piece > arena_.Size() ||
              start + piece + slots_.Size() + filter_.Size() > budget_)
            return false;
          fill.used_ = start;
          fill.end_ = start + piece;
        }
        CopyKey(fill.used_, key);
        entry = (hash & ~std::uint64_t{0xFFFFFFFF}) | (fill.used_ / kUnit + 1);
      }
      // Release: a thread that finds the slot finds the copy it points at.
      if (at.compare_exchange_weak(held, entry, std::memory_order_release,
                                   std::memory_order_acquire)) {
        std::atomic_ref(*FilterWord(hash)).fetch_or(FilterBits(hash), std::memory_order_relaxed);
        fill.used_ += bytes;
        ++fill.added_;
        return true;
      }
    }
    if ((held >> 32) == (hash >> 32) && Equal(KeyAt(held), key)) return true;
  }
}

bool FlatKeySet::Expect(std::size_t keys) {
  std::uint64_t slotCount = mask_ + 1;
  while (slotCount < keys * 2) slotCount *= 2;
  return slotCount == mask_ + 1 || Refile(slotCount);
}

bool FlatKeySet::Refile(std::uint64_t slotCount) {
  if (arenaUsed_ + slots_.Size() + filter_.Size() + slotCount * sizeof(std::uint64_t) +
          FilterBytes(slotCount) >
      budget_)
    return false;
  os::PageMemory old = std::move(slots_);
  const std::uint64_t oldMask = mask_;
  slots_ = os::PageMemory(slotCount * sizeof(std::uint64_t));
  filter_ = os::PageMemory(FilterBytes(slotCount));
  mask_ = slotCount - 1;
  auto* to = reinterpret_cast<std::uint64_t*>(slots_.Data());
  const auto* from = reinterpret_cast<const std::uint64_t*>(old.Data());
  for (std::uint64_t i = 0; i <= oldMask; ++i) {
    if (from[i] == 0) continue;
    const char* held = KeyAt(from[i]);
    std::uint32_t size;
    std::memcpy(&size, held, sizeof size);
    const std::uint64_t hash = Hash(std::string_view(held + sizeof size, size));
    std::uint64_t slot = hash & mask_;
    while (to[slot] != 0) slot = (slot + 1) & mask_;
    to[slot] = from[i];
    *FilterWord(hash) |= FilterBits(hash);
  }
  return true;
}

}  // namespace lineengine
