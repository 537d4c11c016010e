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

  // A hash of every byte that reads a key's last bytes by whole words, overlapping bytes already
  // read, rather than copying a short tail word a byte at a time and reading it back at once,
  // which stalls the load behind the stores.
  static std::uint64_t Hash(std::string_view key) {
    using hashtable_detail::key_hash::Fold;
    constexpr std::uint64_t kFirst = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t kSecond = 0xD6E8FEB86659FD93ull;
    const char* bytes = key.data();
    const std::size_t size = key.size();
    std::uint64_t hash = kFirst ^ size;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (size > 16) {
      std::size_t left = size;
      for (; left > 16; bytes += 16, left -= 16)
        hash = Fold(Word(bytes) ^ kFirst ^ hash, Word(bytes + 8) ^ kSecond);
      low = Word(bytes + left - 16);
      high = Word(bytes + left - 8);
    } else if (size >= 8) {
      low = Word(bytes);
      high = Word(bytes + size - 8);
    } else if (size >= 4) {
      low = (std::uint64_t{HalfWord(bytes)} << 32) | HalfWord(bytes + size - 4);
    } else if (size > 0) {
      low = (std::uint64_t{static_cast<unsigned char>(bytes[0])} << 16) |
            (std::uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8) |
            static_cast<unsigned char>(bytes[size - 1]);
    }
    return Fold(Fold(low ^ kFirst ^ hash, high ^ kSecond), kFirst ^ size);
  }

  // Adds each key not held yet. False once the set would pass its budget; it is of no use then.
  bool Add(std::span<const std::string_view> keys);

  // Makes room for about `keys` keys at once rather than as they come, if the budget allows:
  // false when it does not.
  bool Expect(std::size_t keys);

  // One thread's share of filling the set from several threads at once, once Expect has made
  // room for every key that will come, so that the slots never need filing anew. Each takes
  // room for its keys' copies from the arena a piece at a time; the set counts its keys when the
  // share ends. Nothing may read the set before every share has ended.
  class SharedFill {
   public:
    explicit SharedFill(FlatKeySet& set) : set_(set) {}
    ~SharedFill();
    SharedFill(const SharedFill&) = delete;
    SharedFill& operator=(const SharedFill&) = delete;
    // As the set's own Add.
    bool Add(std::span<const std::string_view> keys);

   private:
    friend class FlatKeySet;
    FlatKeySet& set_;
    std::uint64_t used_ = 0;  // in the arena, where this share's next copy goes
    std::uint64_t end_ = 0;   // of its piece
    std::size_t added_ = 0;
  };

  // A look-up in four steps, each of which may be asked for some keys ahead of the next, so that
  // the memory it reads is on its way: a bit filter a few times smaller than the slots, which
  // tells most absent keys; the key's slot; the first key filed under the same 32 bits of hash
  // (null when none is); comparing it.
  void PrefetchFilter(std::uint64_t hash) const { __builtin_prefetch(FilterWord(hash)); }
  bool MayHold(std::uint64_t hash) const {
    const std::uint64_t bits = FilterBits(hash);
    return (*FilterWord(hash) & bits) == bits;
  }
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
    return MayHold(hash) && Holds(key, hash, Candidate(hash));
  }

 private:
  static std::uint64_t Word(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  static std::uint32_t HalfWord(const char* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }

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
  // Three bits of one word a key, the word chosen by hash bits above those that choose the first
  // two: at 8 to 16 bits a key, 1% to 4% of absent keys pass. Half a byte a slot rather than a
  // byte: the filter of a million keys then stays in a nearer cache, which saves more than the
  // few more absent keys that pass cost.
  std::uint64_t* FilterWord(std::uint64_t hash) const {
    return reinterpret_cast<std::uint64_t*>(filter_.Data()) + ((hash >> 12) & (mask_ >> 4));
  }
  static std::uint64_t FilterBytes(std::uint64_t slotCount) { return slotCount / 2; }
  static std::uint64_t FilterBits(std::uint64_t hash) {
    return (std::uint64_t{1} << (hash & 63)) | (std::uint64_t{1} << ((hash >> 6) & 63)) |
           (std::uint64_t{1} << (hash >> 58));
  }
  bool Find(std::string_view key, std::uint64_t hash) const;
  bool Insert(std::string_view key, std::uint64_t hash);
  // The same while other threads insert too.
  bool InsertShared(std::string_view key, std::uint64_t hash, SharedFill& fill);
  static std::uint64_t EntryBytes(std::size_t size) {
    return (sizeof(std::uint32_t) + size + kUnit - 1) / kUnit * kUnit;
  }
  void CopyKey(std::uint64_t at, std::string_view key) {
    const auto size = static_cast<std::uint32_t>(key.size());
    std::memcpy(arena_.Data() + at, &size, sizeof size);
    std::memcpy(arena_.Data() + at + sizeof size, key.data(), key.size());
  }
  // `slotCount` slots, a power of two, every key filed anew.
  bool Refile(std::uint64_t slotCount);

  std::uint64_t budget_;
  os::PageMemory arena_;
  std::uint64_t arenaUsed_ = 0;
  os::PageMemory slots_;
  // A word for every 16 slots, which are at least twice the keys.
  os::PageMemory filter_;
  std::uint64_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace lineengine
