// A hash of every byte of a key: unlike the tables' own hashes, which sample at most 32 bytes, it
// tells apart keys that differ anywhere. Crowded buckets index by it, and the line tools' own
// sets and filters use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hashtable_detail {

namespace key_hash {

inline uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t Load(const char* bytes, std::size_t n) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, n < 8 ? n : 8);
  return word;
}

}  // namespace key_hash

}  // namespace hashtable_detail

inline uint64_t KeyHash(std::string_view key) {
  using hashtable_detail::key_hash::Fold;
  using hashtable_detail::key_hash::Load;
  constexpr uint64_t kFirst = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t kSecond = 0xD6E8FEB86659FD93ull;
  const char* bytes = key.data();
  std::size_t n = key.size();
  uint64_t hash = kFirst ^ n;
  for (; n > 16; bytes += 16, n -= 16)
    hash = Fold(Load(bytes, 8) ^ kFirst ^ hash, Load(bytes + 8, 8) ^ kSecond);
  const uint64_t low = Load(bytes, n);
  const uint64_t high = n > 8 ? Load(bytes + 8, n - 8) : 0;
  return Fold(Fold(low ^ kFirst ^ hash, high ^ kSecond), kFirst ^ key.size());
}
