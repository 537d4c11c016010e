// Linesift's runs: the filter by file in its two phases, the filter by keywords and the result
// de-duplication. Each run consumes its line list: the memory behind the run is given back as it
// goes, so the list must not be read afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hashtable/HashTable.h"
#include "linetools/core/Deduplicate.h"
#include "linetools/core/KeywordSet.h"
#include "linetools/core/LineList.h"
#include "linetools/core/ResultList.h"

namespace linecore {

// First phase of the filter by file: every non-empty trimmed line of file 2 into the table.
void AddTrimmedLines(LineList& file2, THashTable& table, const LineObserver& beforeLine);

// Second phase: appends, trimmed and in file 1's order (repeats kept), every non-empty trimmed
// line of file 1 that the table does not hold.
void KeepLinesNotInTable(LineList& file1, THashTable& table, ResultList& results,
                         const LineObserver& beforeLine);
// The same, pausing while it reads the table's keys before the first line.
void KeepLinesNotInTable(LineList& file1, THashTable& table, ResultList& results,
                         const LineObserver& beforeLine, const Pause& pause);

// The keyword set for a run over file 1: its text's first bytes tell the set which bytes of the
// keywords are rare.
KeywordSet KeywordSetFor(const std::vector<std::string>& keywords, const LineList& file1);

// Appends every non-empty trimmed, lower-cased line of file 1 in which no keyword occurs (all of
// them when the set is empty).
void KeepLinesWithoutKeywords(LineList& file1, const KeywordSet& keywords, ResultList& results,
                              const LineObserver& beforeLine);

// Clears the table, adds every non-empty trimmed result line to it, then replaces the results by
// Keys[0] to Keys[Count - 1].
void DeduplicateResults(ResultList& results, THashTable& table, const LineObserver& beforeLine);
// The same, pausing while it reads the keys back into the results.
void DeduplicateResults(ResultList& results, THashTable& table, const LineObserver& beforeLine,
                        const Pause& pause);

// Deletes, walking from the last entry to the first, every entry that is empty after trimming;
// the others stay as they are.
void DropBlankKeywords(std::vector<std::string>& keywords);

}  // namespace linecore
