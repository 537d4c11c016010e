// Cache hints for the table's pipelined adds and lookups.
#pragma once

namespace hashtable_detail {

// Asks for the cache line at `address` without waiting for it. Inline, so that the compiler
// keeps the hint where the caller put it.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// The same for a line about to be written.
inline void PrefetchForWrite(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address, 1);
#else
  (void)address;
#endif
}

}  // namespace hashtable_detail
