// Uniqline's run over a loaded line list, and the saving of its result.
#include "linetools/core/Deduplicate.h"

#include "linetools/core/LineFileWriter.h"
#include "os/FileError.h"

namespace linecore {

namespace {
// Large enough that giving pages back costs nothing next to the adds, small enough that a run
// holds little more than one copy of its input.
constexpr std::size_t kReleaseStep = std::size_t{16} << 20;
}  // namespace

void CheckLineCount(std::size_t lineCount, const std::string& path) {
  if (lineCount <= kMaxTableLines) return;
  throw os::FileError("File " + path + " has more than " + std::to_string(kMaxTableLines) +
                          " lines, more than a run can take",
                      path);
}

void DeduplicateLines(LineList& lines, THashTable& table, const LineObserver& beforeLine) {
  const std::size_t count = lines.Count();
  std::size_t index = 0;
  const char* releasedUpTo = nullptr;
  for (const std::string_view line : lines) {
    if (beforeLine) beforeLine(index, count);
    if (!line.empty()) table.Add(line, nullptr);
    if (releasedUpTo == nullptr) releasedUpTo = line.data();
    if (static_cast<std::size_t>(line.data() - releasedUpTo) >= kReleaseStep) {
      lines.ReleaseBefore(line);
      releasedUpTo = line.data();
    }
    ++index;
  }
}

void SaveKeys(THashTable& table, const std::string& path) {
  LineFileWriter writer(path);
  const int count = table.Count();
  for (int i = 0; i < count; ++i) writer.WriteLine(table.Keys(i));
  writer.Commit();
}

}  // namespace linecore
