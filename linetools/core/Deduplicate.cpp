// Uniqline's run over a loaded line list, and the saving of its result.
#include "linetools/core/Deduplicate.h"

#include "linetools/core/LineFileWriter.h"
#include "os/FileError.h"

namespace linecore {

// Exactly 2147483647 lines still pass; one more throws.
void CheckLineCount(std::size_t lineCount, const std::string& path) {
  if (lineCount <= kMaxTableLines) return;
  throw os::FileError("File " + path + " has more than " + std::to_string(kMaxTableLines) +
                          " lines, more than a run can take",
                      path);
}

void DeduplicateLines(LineList& lines, THashTable& table, const LineObserver& beforeLine) {
  const std::size_t count = lines.Count();
  std::size_t index = 0;
  for (const std::string_view line : lines) {
    if (beforeLine) beforeLine(index, count);
    // The line is added before ReleaseBehind gives its memory back, since the view points into the
    // list's text. An empty line is skipped here but still counted, so the observer's index stays
    // the line's place in the list.
    if (!line.empty()) table.Add(line, nullptr);
    lines.ReleaseBehind(line);
    ++index;
  }
}

void SaveKeys(THashTable& table, const std::string& path) {
  LineFileWriter writer(path);
  const int count = table.Count();
  for (int i = 0; i < count; ++i) writer.WriteLine(table.Keys(i));
  // Reached only when every key was written; an exception in the loop skips it.
  writer.Commit();
}

}  // namespace linecore
