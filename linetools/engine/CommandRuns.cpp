#include "linetools/engine/CommandRuns.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

#include "linetools/core/Filter.h"
#include "linetools/core/LineList.h"
#include "linetools/core/ResultList.h"
#include "linetools/core/TextOps.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/BucketParts.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/DistinctKeys.h"
#include "linetools/engine/InputFile.h"
#include "linetools/engine/LineReader.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/WorkerGroup.h"

namespace lineengine {

namespace {

constexpr int kPartsForUnknownSize = 64;

// Hands each block of whole lines of `input`'s text, decompressed if need be, to `handle`, which
// returns how many lines it held.
template <typename Handle>
void ForEachBlock(const InputFile& input, const RunSettings& settings, Handle&& handle) {
  BlockReader reader(OpenText(input.Descriptor(), input.Name(), settings.stop),
                     std::min(input.BlockSize(), settings.BlockBytes()), false);
  for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
    WarnOfLongLines(block, false, input.Name(), settings);
    const std::size_t lines = handle(block);
    settings.Advance(block.size(), lines);
    settings.CheckStop();
  }
  if (const auto nul = reader.EndingNul())
    settings.WarnOfNul(input.Name(), *nul, input.BytesFrom(*nul));
}

void WarnIfEndedByNul(const linecore::LineList& lines, const std::string& name,
                      const RunSettings& settings) {
  if (const auto& nul = lines.EndedByNul()) settings.WarnOfNul(name, nul->offset, nul->bytesAfter);
}

void WriteResults(const linecore::ResultList& results, LineOutput& output) {
  for (const std::string_view line : results) output.WriteLine(line);
}

linecore::LineObserver StopWatch(const RunSettings& settings) {
  return [&settings](std::size_t index, std::size_t) {
    if ((index & 0xFFFF) == 0xFFFF) settings.CheckStop();
  };
}

// File 2 fits: held in the table, while file 1 is read a block at a time and its kept lines are
// written straight from the block, so file 1 is neither held whole nor copied once more.
void SiftFileInMemory(const InputFile& input1, const std::string& file2, bool deduplicate,
                      const RunSettings& settings, LineOutput& output) {
  THashTableBig table(16);
  std::optional<linecore::TableSift> sift;
  std::uint64_t linesOf1 = 0;
  {
    linecore::LineList lines2 = linecore::LineList::LoadFromFile(file2);
    WarnIfEndedByNul(lines2, file2, settings);
    // File 1's lines are not counted yet: at file 2's bytes a line, its size tells about how many.
    linesOf1 = input1.Size() * lines2.Count() / std::max<std::size_t>(1, lines2.TextBytes());
    if (linesOf1 >= lines2.Count() / 2) sift.emplace(table, lines2);
    settings.BeginPhase("reading file 2", lines2.Count());
    linecore::AddTrimmedLines(lines2, table, StopWatch(settings));
  }
  if (!sift) sift.emplace(table, linesOf1);
  settings.BeginPhase("filtering", input1.Size());
  linecore::ResultList results;
  std::vector<std::string_view> lines;
  std::vector<std::string_view> kept;
  ForEachBlock(input1, settings, [&](std::string_view block) {
    lines.clear();
    const std::size_t count =
        ForEachLineIn(block, [&](std::string_view line) { lines.push_back(line); });
    kept.clear();
    sift->KeepLinesNotInTable(lines, kept);
    for (const std::string_view line : kept) {
      if (deduplicate) {
        results.Append(line);
      } else {
        output.WriteLine(line);
      }
    }
    return count;
  });
  if (deduplicate) WriteDistinctResults(results, settings, output);
}

// Either file is too large (or of unknown size): both are split alike by bucket range, each
// range filtered on its own. Without de-duplication the kept lines must come out in file 1's
// order, so file 1's trimmed lines are also kept in order, and walked again at the end: a line
// was kept exactly when it equals the next kept line of its range, since whether a line is kept
// depends on nothing but its bytes.
void SiftFileInParts(const InputFile& input1, const InputFile& input2, bool deduplicate,
                     const RunSettings& settings, LineOutput& output) {
  TemporaryFolder folder(settings.temporaryFolder);
  int partCount = PartsFor(input1.Size() + input2.Size(), settings);
  // Nothing tells how large a pipe's text is: enough ranges for a large one.
  if (settings.forcedParts == 0 &&
      (!input1.Regular() || !input2.Regular() || input1.Compressed() || input2.Compressed()))
    partCount = std::max(partCount, kPartsForUnknownSize);
  PartFiles parts2(folder, "file2", partCount, settings.PartBufferBytes());
  settings.BeginPhase("splitting file 2", input2.Size());
  ForEachBlock(input2, settings, [&](std::string_view block) {
    return ForEachLineIn(block, [&](std::string_view line) {
      const std::string_view trimmed = linecore::TrimBytes(line);
      if (!trimmed.empty()) parts2.Add(trimmed);
    });
  });
  parts2.Finish();

  PartFiles parts1(folder, "file1", partCount, settings.PartBufferBytes());
  std::optional<PartFiles> order;
  if (!deduplicate) order.emplace(folder, "order", 1, settings.PartBufferBytes());
  settings.BeginPhase("splitting file 1", input1.Size());
  ForEachBlock(input1, settings, [&](std::string_view block) {
    return ForEachLineIn(block, [&](std::string_view line) {
      const std::string_view trimmed = linecore::TrimBytes(line);
      if (trimmed.empty()) return;
      parts1.Add(trimmed);
      if (order) order->AddTo(0, trimmed);
    });
  });
  parts1.Finish();
  if (order) order->Finish();

  std::optional<PartFiles> kept;
  if (!deduplicate) kept.emplace(folder, "kept", partCount, settings.PartBufferBytes());
  settings.BeginPhase("filtering", parts1.TotalLines());
  const std::uint64_t need =
      MemoryNeededForPart(parts2.LargestBytes(), partCount) + 2 * parts1.LargestBytes();
  ForEachPartOnWorkers(
      partCount, need, settings, [&](int part, THashTableBig& table, WorkerGroup& group) {
        linecore::ResultList results;
        {
          linecore::LineList lines2 =
              linecore::LineList::LoadFromDescriptor(parts2.Descriptor(part), parts2.Name(part));
          parts2.Remove(part);
          linecore::AddTrimmedLines(lines2, table, StopWatch(settings));
          linecore::LineList lines1 =
              linecore::LineList::LoadFromDescriptor(parts1.Descriptor(part), parts1.Name(part));
          parts1.Remove(part);
          settings.Advance(lines1.Count(), lines1.Count());
          linecore::KeepLinesNotInTable(lines1, table, results, StopWatch(settings));
        }
        group.ThrowIfGivenUp();
        if (deduplicate) {
          linecore::DeduplicateResults(results, table, StopWatch(settings));
          group.WaitForTurn(part);
          WriteResults(results, output);
          group.FinishTurn();
        } else {
          // Each range writes only its own file.
          for (const std::string_view line : results) kept->AddTo(part, line);
        }
      });
  if (deduplicate) return;

  kept->Finish();
  settings.BeginPhase("writing", parts1.TotalLines());
  std::vector<std::unique_ptr<LineReader>> keptLines;
  for (int part = 0; part < partCount; ++part)
    keptLines.push_back(std::make_unique<LineReader>(kept->Descriptor(part), kept->Name(part)));
  LineReader lines(order->Descriptor(0), order->Name(0));
  std::size_t seen = 0;
  for (; !lines.AtEnd(); lines.Advance()) {
    const std::string_view line = lines.Current();
    LineReader& next = *keptLines[static_cast<std::size_t>(PartOfKey(line, partCount))];
    if (!next.AtEnd() && next.Current() == line) {
      output.WriteLine(line);
      next.Advance();
    }
    if ((++seen & 0xFFFF) == 0) {
      settings.CheckStop();
      settings.Advance(0x10000, 0x10000);
    }
  }
}

}  // namespace

void RunUniq(const std::string& input, const RunSettings& settings, LineOutput& output) {
  const InputFile file(input);
  // A compressed file is read twice when its text turns out not to fit, rather than held whole.
  if (!InputFile::IsStandardInput(input) && file.Regular() && settings.forcedParts == 0 &&
      (file.Compressed() || MemoryNeededFor(file.Size()) <= settings.memoryLimit) &&
      WriteDistinctLinesOfFile(input, settings, output))
    return;
  DistinctKeys keys(settings, file.Size());
  settings.BeginPhase("reading", file.Size());
  ForEachBlock(file, settings, [&](std::string_view block) {
    return ForEachLineIn(block, [&](std::string_view line) {
      if (!line.empty()) keys.Add(line);
    });
  });
  keys.Write(output);
}

void RunSiftFile(const std::string& file1, const std::string& file2, bool deduplicate,
                 const RunSettings& settings, LineOutput& output) {
  const InputFile input2(file2);
  const InputFile input1(file1);
  const bool known = !InputFile::IsStandardInput(file1) && !InputFile::IsStandardInput(file2) &&
                     input1.Regular() && input2.Regular() && !input1.Compressed() &&
                     !input2.Compressed();
  if (known && settings.forcedParts == 0 &&
      MemoryNeededFor(input2.Size()) + 2 * input1.Size() <= settings.memoryLimit) {
    SiftFileInMemory(input1, file2, deduplicate, settings, output);
  } else {
    SiftFileInParts(input1, input2, deduplicate, settings, output);
  }
}

}  // namespace lineengine
