// Uniqline's run: every non-empty line into the table, which keeps each distinct line once.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <string>

#include "hashtable/HashTable.h"
#include "linetools/core/LineList.h"

namespace linecore {

// Called before each line is handled, with the line's index and the line count; the windows
// serve their event loop and advance their progress bar here.
using LineObserver = std::function<void(std::size_t index, std::size_t count)>;

// Called a few milliseconds apart during work that does not go line by line (walking the table's
// keys), so that a window can serve its events there too.
using Pause = std::function<void()>;

// The table counts its keys in an int: a file with more lines than that could give it more keys.
inline constexpr std::size_t kMaxTableLines = INT_MAX;

// Throws FileError "File <path> has more than 2147483647 lines, more than a run can take" when
// `lineCount` is above kMaxTableLines; a window calls it before a run puts the file's lines
// into its table.
void CheckLineCount(std::size_t lineCount, const std::string& path);

// Adds every non-empty line to the table, unchanged. The lines are consumed: their memory is
// given back as the run goes, so the list must not be read afterwards.
void DeduplicateLines(LineList& lines, THashTable& table, const LineObserver& beforeLine);

// Writes Keys[0] to Keys[Count - 1] to the file as a line list.
void SaveKeys(THashTable& table, const std::string& path);

}  // namespace linecore
