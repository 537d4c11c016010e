// The string hash table a line window owns for its whole life, and its renewal after a failed run.
#pragma once

#include <memory>

#include "hashtable/HashTable.h"

namespace linewindows {

// A table of 1,048,576 buckets with room for 16 keys each.
std::unique_ptr<THashTableBig> NewTable();

// After a failed run: a table that holds part of a file must not be taken for a whole result, and
// its memory goes back.
void RenewTable(std::unique_ptr<THashTableBig>& table);

}  // namespace linewindows
