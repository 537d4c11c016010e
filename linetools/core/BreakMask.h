// Where the line breaks of 16 bytes lie, found at once: the line splitters read their text by
// aligned groups of this size.
#pragma once

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace linecore {

// Bit k set when byte k of the aligned 16-byte group is CR or LF.
inline unsigned BreakMask(const char* group) {
#ifdef __SSE2__
  const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(group));
  const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(breaks));
#else
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (group[k] == '\r' || group[k] == '\n') mask |= 1u << k;
  }
  return mask;
#endif
}

}  // namespace linecore
