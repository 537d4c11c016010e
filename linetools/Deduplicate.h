// Uniqline's run: every non-empty line into the table, which keeps each distinct line once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "HashTable.h"
#include "LineList.h"

namespace linetools {

// Called before each line is handled, with the line's index and the line count; the windows
// serve their event loop and advance their progress bar here.
using LineObserver = std::function<void(std::size_t index, std::size_t count)>;

// Adds every non-empty line to the table, unchanged. The lines are consumed: their memory is
// given back as the run goes, so the list must not be read afterwards.
void DeduplicateLines(LineList& lines, THashTable& table, const LineObserver& beforeLine);

// Writes Keys[0] to Keys[Count - 1] to the file as a line list.
void SaveKeys(THashTable& table, const std::string& path);

}  // namespace linetools
