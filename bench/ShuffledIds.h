// The line numbers the list generators write: reproducible from a seed, every distinct line once
// and the rest drawn again at random, all shuffled.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

inline uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// `state` goes on from where the shuffle left it, for generators that draw more.
inline std::vector<uint32_t> ShuffledIds(uint64_t lines, uint64_t distinct, uint64_t& state) {
  std::vector<uint32_t> order(lines);
  for (uint64_t i = 0; i < lines; ++i)
    order[i] = static_cast<uint32_t>(i < distinct ? i : SplitMix(state) % distinct);
  for (uint64_t i = lines; i > 1; --i) std::swap(order[i - 1], order[SplitMix(state) % i]);
  return order;
}
