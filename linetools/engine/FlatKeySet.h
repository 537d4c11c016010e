// A set of byte strings filled once and only read afterwards: open addressing over a hash of
// every byte, the keys copied into one arena. Reads change nothing, so any number of threads may
// look keys up at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "hashtable/KeyHash.h"
#include "os/PageMemory.h"

namespace lineengine {

class FlatKeySet {
 public:
  // `budget`: the bytes its keys and slots may take together.
  explicit FlatKeySet(std::uint64_t budget);

  static std::uint64_t Hash(std::string_view key) { return KeyHash(key); }

  // Adds each key not held yet. False once the set would pass its budget; it is of no use then.
  bool Add(std::span<const std::string_view> keys);

  // Makes room for about `keys` keys at once rather than as they come, if the budget allows.
  void Expect(std::size_t keys);

  // A look-up in three steps, each of which may be asked for some keys ahead of the next, so that
  // the memory it reads is on its way: fetching the key's slot, finding the first key filed under
  // the same 32 bits of hash (null when none is: the end of most looks for absent keys), and
  // comparing it.
  void PrefetchSlot(std::uint64_t hash) const {
    __builtin_prefetch(slots_.Data() + (hash & mask_) * sizeof(std::uint64_t));
  }
  const char* Candidate(std::uint64_t hash) const {
    const auto* slots = reinterpret_cast<const std::uint64_t*>(slots_.Data());
    for (std::uint64_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const std::uint64_t held = slots[slot];
      if (held == 0) return nullptr;
      if ((held >> 32) == (hash >> 32)) return KeyAt(held);
    }
  }
  bool Holds(std::string_view key, std::uint64_t hash, const char* candidate) const {
    if (candidate == nullptr) return false;
    return Equal(candidate, key) || Find(key, hash);
  }
  bool Holds(std::string_view key) const {
    const std::uint64_t hash = Hash(key);
    return Holds(key, hash, Candidate(hash));
  }

 private:
  // Each key is its size in 4 bytes, then its bytes, from a 4-byte boundary: a slot holds the
  // high half of the key's hash and the number of its first 4-byte unit, plus one.
  static constexpr std::uint64_t kUnit = 4;

  const char* KeyAt(std::uint64_t slot) const {
    return arena_.Data() + ((slot & 0xFFFFFFFF) - 1) * kUnit;
  }
  static bool Equal(const char* held, std::string_view key) {
    std::uint32_t size;
    std::memcpy(&size, held, sizeof size);
    return size == key.size() && std::memcmp(held + sizeof size, key.data(), key.size()) == 0;
  }
  bool Find(std::string_view key, std::uint64_t hash) const;
  bool Insert(std::string_view key, std::uint64_t hash);
  // `slotCount` slots, a power of two, every key filed anew.
  bool Refile(std::uint64_t slotCount);

  std::uint64_t budget_;
  os::PageMemory arena_;
  std::uint64_t arenaUsed_ = 0;
  os::PageMemory slots_;
  std::uint64_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace lineengine
