// Comparing and copying short byte strings that lie in padded buffers, 16 bytes at a time: a call
// to the library for each of millions of keys of a few dozen bytes costs more than the bytes.
#pragma once

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace linecore {

// Whether the `size` bytes at `a` and at `b` are the same; both may be read up to 15 bytes past
// them.
inline bool SamePaddedBytes(const char* a, const char* b, std::size_t size) {
#ifdef __SSE2__
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xFFFF) return false;
  }
  if (i == size) return true;
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
  const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
  return (differ & ((1u << (size - i)) - 1)) == 0;
#else
  return std::memcmp(a, b, size) == 0;
#endif
}

// Copies `size` bytes to `to` and zeroes what follows them up to the next multiple of 16 bytes
// from `to`: `from` may be read up to 15 bytes past them.
inline void CopyPaddedBytes(char* to, const char* from, std::size_t size) {
#ifdef __SSE2__
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  if (i == size) return;
  // Sixteen bytes of ones then sixteen of zeros: read from the right place, the mask of the
  // bytes kept.
  alignas(16) static constexpr unsigned char kKept[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKept + 16 - (size - i)));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(to + i),
      _mm_and_si128(kept, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i))));
#else
  std::memcpy(to, from, size);
  const std::size_t padded = (size + 15) / 16 * 16;
  std::memset(to + size, 0, padded - size);
#endif
}

}  // namespace linecore
