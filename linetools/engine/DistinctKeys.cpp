#include "linetools/engine/DistinctKeys.h"

#include <algorithm>
#include <climits>

#include "linetools/core/Deduplicate.h"
#include "linetools/core/Filter.h"
#include "linetools/core/TextOps.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/HeldDistinct.h"
#include "linetools/engine/InputFile.h"
#include "linetools/engine/KeyRanges.h"
#include "linetools/engine/LineReader.h"
#include "linetools/engine/SpreadDistinct.h"
#include "linetools/engine/WorkerGroup.h"

namespace lineengine {

namespace {

// Lines between two looks at the stop flag and two reports of progress.
constexpr std::size_t kCheckEvery = std::size_t{1} << 16;
// Below this many lines a second worker costs more than it saves.
constexpr std::size_t kLinesForWorkers = std::size_t{1} << 16;
// Part files at most, to stay well inside the usual limit of open files.
constexpr int kMostParts = 512;
// Lines sampled from a file to divide its keys between workers.
constexpr std::size_t kSampledLines = 4096;

struct Unchanged {
  std::string_view operator()(std::string_view line) const { return line; }
};
struct Trimmed {
  std::string_view operator()(std::string_view line) const { return linecore::TrimBytes(line); }
};

// Hands a worker's keys to the output when its turn comes, then empties its table.
void WriteInTurn(THashTable& table, int turn, WorkerGroup& group, LineOutput& output) {
  group.WaitForTurn(turn);
  const int count = table.Count();
  for (int i = 0; i < count; ++i) output.WriteLine(table.Keys(i));
  group.FinishTurn();
  table.Clear();
}

linecore::LineObserver Watching(const RunSettings& settings, const WorkerGroup* group = nullptr) {
  return [&settings, group](std::size_t index, std::size_t) {
    if ((index & (kCheckEvery - 1)) != kCheckEvery - 1) return;
    settings.CheckStop();
    if (group) group->ThrowIfGivenUp();
    settings.Advance(kCheckEvery, kCheckEvery);
  };
}

// Every worker reads all lines and keeps those of its own range of buckets, so the workers
// share nothing but the list they read; their tables are written out in range order.
template <typename List, typename KeyOf>
void WriteDistinctOnWorkers(const List& list, int workers, KeyOf keyOf, const RunSettings& settings,
                            LineOutput& output) {
  WorkerGroup group;
  group.Run(workers, [&](int worker) {
    THashTableBig table(16);
    std::size_t seen = 0;
    for (const std::string_view line : list) {
      if ((++seen & (kCheckEvery - 1)) == 0) {
        settings.CheckStop();
        group.ThrowIfGivenUp();
        if (worker == 0) settings.Advance(kCheckEvery, kCheckEvery);
      }
      const std::string_view key = keyOf(line);
      if (!key.empty() && PartOfKey(key, workers) == worker) table.Add(key, nullptr);
    }
    WriteInTurn(table, worker, group, output);
  });
}

// The first lines of a compressed file's text: where it starts tells whether its keys crowd.
std::vector<std::string> FirstLinesOfText(const std::string& path, const RunSettings& settings) {
  constexpr std::size_t kFirstBytes = std::size_t{256} << 10;
  const InputFile own(path);
  BlockReader reader(OpenText(own.Descriptor(), own.Name(), settings.stop), kFirstBytes, false);
  std::vector<std::string> lines;
  ForEachLineIn(reader.Next(), [&](std::string_view line) {
    if (!line.empty() && lines.size() < kSampledLines) lines.emplace_back(line);
  });
  return lines;
}

int WorkersFor(std::size_t lines, const RunSettings& settings) {
  return lines < kLinesForWorkers ? 1 : std::max(1, settings.threads);
}

// Keys are held in memory until the run over them would pass the memory limit.
std::uint64_t KeysThatFit(const RunSettings& settings) {
  const std::uint64_t fixed = MemoryNeededFor(0);
  if (settings.forcedParts > 0 || settings.memoryLimit <= fixed) return 0;
  return (settings.memoryLimit - fixed) / (MemoryNeededFor(1) - fixed);
}

}  // namespace

std::uint64_t PieceBytes(int parts, const RunSettings& settings) {
  if (settings.forcedPieceBytes > 0) return settings.forcedPieceBytes;
  const std::uint64_t fixed = MemoryNeededForPart(0, parts);
  return settings.memoryLimit > 2 * fixed ? (settings.memoryLimit - fixed) / 5 : fixed / 5;
}

int PartsFor(std::uint64_t bytes, const RunSettings& settings) {
  if (settings.forcedParts > 0) return settings.forcedParts;
  const std::uint64_t perWorker =
      settings.memoryLimit / static_cast<std::uint64_t>(std::max(1, settings.threads));
  // What a part needs besides its keys and its share of the bucket headers.
  const std::uint64_t fixed = MemoryNeededForPart(0, INT_MAX);
  const std::uint64_t room = std::max(perWorker, 2 * fixed) - fixed;
  // A quarter more than an even split needs, for ranges that hold more than their share; the
  // bucket headers divide with the parts.
  const std::uint64_t parts = (MemoryNeededForPart(bytes * 5 / 4, 1) - fixed) / room + 1;
  return static_cast<int>(std::clamp<std::uint64_t>(parts, 1, kMostParts));
}

bool WriteDistinctLinesOfFile(const std::string& path, const RunSettings& settings,
                              LineOutput& output) {
  const InputFile input(path);
  settings.BeginPhase("de-duplicating", input.Size());
  // A rough line count, only to leave a small file to one worker.
  const int workers = WorkersFor(static_cast<std::size_t>(input.Size() / 16), settings);
  // Where a plain file is read from, a sample of its lines shows how the keys fall in the
  // table's order.
  std::vector<std::string> samples =
      input.Compressed() ? std::vector<std::string>()
                         : SampleLinesOfFile(input.Descriptor(), input.Size(), kSampledLines);
  const std::uint64_t expectedLines = ExpectedLines(input.Size(), samples);
  if (HeldRunSuits(samples) &&
      MemoryNeededHeld(input.Size(), expectedLines) <= settings.memoryLimit) {
    WriteDistinctLinesHeld(input, KeyRanges(std::move(samples), workers), workers, expectedLines,
                           settings, output);
    return true;
  }
  const std::size_t blockBytes = std::min(input.BlockSize(), settings.BlockBytes());
  // A compressed file's size says little of its text: its keys are measured as they come instead.
  // Long or crowded keys are left to the workers' tables, which the distinct-key run does not
  // beat on them.
  if (input.Compressed() && !HeldRunSuits(FirstLinesOfText(path, settings)))
    return WriteDistinctLinesSpread(input, workers, blockBytes, settings, output);
  if (!input.Compressed() &&
      MemoryNeededSpread(input.Size(), expectedLines) <= settings.memoryLimit &&
      WriteDistinctLinesSpread(input, workers, blockBytes, settings, output))
    return true;
  const KeyRanges ranges(workers > 1 ? std::move(samples) : std::vector<std::string>(), workers);
  // A compressed file's text is measured as it comes, and read again through parts if too large.
  struct TextTooLarge {};
  WorkerGroup group;
  try {
    group.Run(workers, [&](int worker) {
      const InputFile own(path);
      BlockReader reader(OpenText(own.Descriptor(), own.Name(), settings.stop), blockBytes, false);
      THashTableBig table(16);
      std::uint64_t text = 0;
      for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
        text += block.size();
        if (own.Compressed() && MemoryNeededFor(text) > settings.memoryLimit) throw TextTooLarge();
        if (worker == 0) WarnOfLongLines(block, false, own.Name(), settings);
        const std::size_t lines = ForEachLineIn(block, [&](std::string_view line) {
          if (!line.empty() && ranges.PartOf(line) == worker) table.Add(line, nullptr);
        });
        settings.CheckStop();
        group.ThrowIfGivenUp();
        if (worker == 0) settings.Advance(block.size(), lines);
      }
      if (const auto nul = reader.EndingNul(); nul && worker == 0)
        settings.WarnOfNul(own.Name(), *nul, own.BytesFrom(*nul));
      WriteInTurn(table, worker, group, output);
    });
  } catch (const TextTooLarge&) {
    return false;
  }
  return true;
}

void WriteDistinctResults(linecore::ResultList& results, const RunSettings& settings,
                          LineOutput& output) {
  settings.BeginPhase("de-duplicating", results.Count());
  const int workers = WorkersFor(results.Count(), settings);
  if (workers == 1) {
    THashTableBig table(16);
    linecore::DeduplicateResults(results, table, Watching(settings));
    for (const std::string_view line : results) output.WriteLine(line);
  } else {
    WriteDistinctOnWorkers(results, workers, Trimmed(), settings, output);
  }
  results.Clear();
}

void WriteDistinctParts(PartFiles& parts, const RunSettings& settings, LineOutput& output) {
  settings.BeginPhase("de-duplicating", parts.TotalLines());
  const std::uint64_t pieceBytes = PieceBytes(parts.Count(), settings);
  const std::uint64_t largest = std::min(parts.LargestBytes(), pieceBytes);
  ForEachPartOnWorkers(
      parts.Count(), MemoryNeededForPart(largest, parts.Count()), settings,
      [&](int part, THashTableBig& table, WorkerGroup& group) {
        if (parts.Bytes(part) <= pieceBytes) {
          {
            linecore::LineList lines =
                linecore::LineList::LoadFromDescriptor(parts.Descriptor(part), parts.Name(part));
            parts.Remove(part);
            linecore::DeduplicateLines(lines, table, Watching(settings, &group));
          }
          WriteInTurn(table, part, group, output);
          return;
        }
        // A part crowded past memory goes in pieces, each written as soon as it is done.
        group.WaitForTurn(part);
        ForEachPieceOfPart(parts, part, pieceBytes, settings,
                           [&](int fd, const std::string& name, std::uint64_t bytes) {
                             if (bytes <= pieceBytes) {
                               linecore::LineList lines =
                                   linecore::LineList::LoadFromDescriptor(fd, name);
                               linecore::DeduplicateLines(lines, table, Watching(settings, &group));
                             } else {
                               // Copies of one key: the table holds it once, so they are read as
                               // they come.
                               std::size_t index = 0;
                               const linecore::LineObserver watch = Watching(settings, &group);
                               for (LineReader lines(fd, name); !lines.AtEnd(); lines.Advance()) {
                                 watch(index++, 0);
                                 table.Add(lines.Current(), nullptr);
                               }
                             }
                             const int count = table.Count();
                             for (int i = 0; i < count; ++i) output.WriteLine(table.Keys(i));
                             table.Clear();
                           });
        parts.Remove(part);
        group.FinishTurn();
      });
}

DistinctKeys::DistinctKeys(const RunSettings& settings, std::uint64_t expectedBytes)
    : settings_(settings), expectedBytes_(expectedBytes), spillAt_(KeysThatFit(settings)) {
  // Keys known not to fit go to their parts from the first.
  if (expectedBytes_ > spillAt_) spillAt_ = 0;
}

void DistinctKeys::Spill() {
  folder_.emplace(settings_.temporaryFolder);
  parts_ = std::make_unique<PartFiles>(*folder_, "keys",
                                       PartsFor(std::max(expectedBytes_, 2 * held_), settings_),
                                       settings_.PartBufferBytes());
  for (const std::string_view key : keys_) parts_->Add(key);
  keys_.Clear();
}

void DistinctKeys::Write(LineOutput& output) {
  if (parts_) {
    parts_->Finish();
    WriteDistinctParts(*parts_, settings_, output);
    return;
  }
  settings_.BeginPhase("de-duplicating", keys_.Count());
  WriteDistinctOnWorkers(keys_, WorkersFor(keys_.Count(), settings_), Unchanged(), settings_,
                         output);
  keys_.Clear();
}

}  // namespace lineengine
