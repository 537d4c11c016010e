// The flat set's filling: keys copied into the arena, slots and filter doubled at half full.
#include "linetools/engine/FlatKeySet.h"

#include <algorithm>
#include <array>

namespace lineengine {

namespace {

constexpr std::uint64_t kFirstSlots = std::uint64_t{1} << 12;
// Keys hashed ahead of the one being filed, their slots fetched meanwhile.
constexpr std::size_t kAhead = 8;

}  // namespace

FlatKeySet::FlatKeySet(std::uint64_t budget)
    : budget_(budget),
      // Only the pages written are taken: the arena is reserved once, as large as it may grow
      // and as a unit's 32-bit number reaches.
      arena_(std::min(budget, (std::uint64_t{0xFFFFFFFF} - 1) * kUnit)),
      slots_(kFirstSlots * sizeof(std::uint64_t)),
      filter_(kFirstSlots),
      mask_(kFirstSlots - 1) {}

bool FlatKeySet::Add(std::span<const std::string_view> keys) {
  std::array<std::uint64_t, kAhead> hashes;
  const std::size_t count = keys.size();
  for (std::size_t i = 0; i < std::min(count, kAhead); ++i) {
    hashes[i] = Hash(keys[i]);
    PrefetchSlot(hashes[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!Insert(keys[i], hashes[i % kAhead])) return false;
    if (i + kAhead < count) {
      hashes[i % kAhead] = Hash(keys[i + kAhead]);
      PrefetchSlot(hashes[i % kAhead]);
    }
  }
  return true;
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
  const std::uint64_t bytes = (sizeof(std::uint32_t) + key.size() + kUnit - 1) / kUnit * kUnit;
  if (key.size() > UINT32_MAX || arenaUsed_ + bytes > arena_.Size() ||
      arenaUsed_ + bytes + slots_.Size() + filter_.Size() > budget_)
    return false;
  const auto size = static_cast<std::uint32_t>(key.size());
  char* at = arena_.Data() + arenaUsed_;
  std::memcpy(at, &size, sizeof size);
  std::memcpy(at + sizeof size, key.data(), key.size());
  auto* slots = reinterpret_cast<std::uint64_t*>(slots_.Data());
  std::uint64_t slot = hash & mask_;
  while (slots[slot] != 0) slot = (slot + 1) & mask_;
  slots[slot] = (hash & ~std::uint64_t{0xFFFFFFFF}) | (arenaUsed_ / kUnit + 1);
  *FilterWord(hash) |= FilterBits(hash);
  arenaUsed_ += bytes;
  ++count_;
  return true;
}

void FlatKeySet::Expect(std::size_t keys) {
  std::uint64_t slotCount = mask_ + 1;
  while (slotCount < keys * 2) slotCount *= 2;
  if (slotCount > mask_ + 1) Refile(slotCount);
}

bool FlatKeySet::Refile(std::uint64_t slotCount) {
  // The slot's own bytes and a filter byte each.
  if (arenaUsed_ + slots_.Size() + filter_.Size() + slotCount * (sizeof(std::uint64_t) + 1) >
      budget_)
    return false;
  os::PageMemory old = std::move(slots_);
  const std::uint64_t oldMask = mask_;
  slots_ = os::PageMemory(slotCount * sizeof(std::uint64_t));
  filter_ = os::PageMemory(slotCount);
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
