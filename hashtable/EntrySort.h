// Sorting a range of a block's entries by key, for crowded buckets whose added keys wait unsorted.
#pragma once

#include <cstdint>

#include "hashtable/Block.h"
#include "hashtable/CrowdKeys.h"

namespace hashtable_detail {

// Puts entries [first, last) of the block, with their objects, into key order; equal keys keep
// their order. The entries' records are in `keys`.
void SortEntries(Block& block, uint32_t first, uint32_t last, const CrowdKeys& keys);

}  // namespace hashtable_detail
