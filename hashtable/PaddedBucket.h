// The big table's bucket of a short key that lies in a padded buffer, worked out for all of its
// bytes at once: the multiply-and-add of each byte after the other is a chain whose steps must
// wait on each other, which costs more than the rest of reading an e-mail address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hashtable/HashTable.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace hashtable_detail {

// The bucket is the sum of each byte times 15 to the power of the bytes after it, in 20 bits:
// those powers, split into two 10-bit halves so that each product fits a 16-bit multiply's sum,
// for the key's last byte at index 31 and zero past it, where the bytes after a key fall.
struct PowerHalves {
  std::array<std::int16_t, 64> low{};
  std::array<std::int16_t, 64> high{};
};

constexpr PowerHalves MakePowerHalves() {
  PowerHalves halves;
  std::uint32_t power = 1;
  for (int at = 31; at >= 0; --at) {
    halves.low[at] = static_cast<std::int16_t>(power & 0x3FF);
    halves.high[at] = static_cast<std::int16_t>((power >> 10) & 0x3FF);
    power = (power * 15u) & 0xFFFFF;
  }
  return halves;
}

inline constexpr PowerHalves kPowerHalves = MakePowerHalves();

}  // namespace hashtable_detail

// THashTableBig::BucketOf(key), for a key whose 32 bytes from its start may be read.
inline int PaddedBucketOf(std::string_view key) {
#ifdef __SSE2__
  if (key.size() < 32) {
    using hashtable_detail::kPowerHalves;
    const auto* bytes = reinterpret_cast<const __m128i*>(key.data());
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadu_si128(bytes);
    const __m128i second = _mm_loadu_si128(bytes + 1);
    const __m128i words[4] = {_mm_unpacklo_epi8(first, zero), _mm_unpackhi_epi8(first, zero),
                              _mm_unpacklo_epi8(second, zero), _mm_unpackhi_epi8(second, zero)};
    const std::size_t from = 32 - key.size();
    __m128i low = zero;
    __m128i high = zero;
    for (std::size_t i = 0; i < 4; ++i) {
      low = _mm_add_epi32(low,
                          _mm_madd_epi16(words[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                       kPowerHalves.low.data() + from + 8 * i))));
      high = _mm_add_epi32(
          high, _mm_madd_epi16(words[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                             kPowerHalves.high.data() + from + 8 * i))));
    }
    __m128i sum = _mm_add_epi32(low, _mm_slli_epi32(high, 10));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum) & 0xFFFFF;
  }
#endif
  return THashTableBig::BucketOf(key);
}
