#include "linetools/engine/CommandRuns.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "linetools/core/Filter.h"
#include "linetools/core/LineList.h"
#include "linetools/core/ResultList.h"
#include "linetools/core/TextOps.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/BlocksInOrder.h"
#include "linetools/engine/BucketParts.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/DistinctKeys.h"
#include "linetools/engine/FlatKeySet.h"
#include "linetools/engine/HeldText.h"
#include "linetools/engine/InputFile.h"
#include "linetools/engine/LineReader.h"
#include "linetools/engine/MappedFile.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/WorkerGroup.h"
#include "os/FileError.h"
#include "os/PageMemory.h"

namespace lineengine {

namespace {

constexpr int kPartsForUnknownSize = 64;

// The blocks file 1 is sifted in: a worker's copy of one and its kept lines stay in its cache.
constexpr std::size_t kSiftBlockBytes = std::size_t{256} << 10;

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

void WriteResults(const linecore::ResultList& results, LineOutput& output) {
  for (const std::string_view line : results) output.WriteLine(line);
}

linecore::LineObserver StopWatch(const RunSettings& settings) {
  return [&settings](std::size_t index, std::size_t) {
    if ((index & 0xFFFF) == 0xFFFF) settings.CheckStop();
  };
}

// Kept lines are copied by this many bytes at once whatever their size, which a call to copy
// just their bytes costs more than: the block copy and the kept lines have room after them.
constexpr std::size_t kCopyBytes = 32;

// A worker's copy of a block, padded as the line splitter and the copies of its lines need, so
// that the reader may go on to the next block meanwhile.
class CopiedBlock {
 public:
  std::string_view Copy(std::string_view block) {
    const std::size_t padded = linecore::LineList::PaddedSize(block.size()) + kCopyBytes;
    if (memory_.Size() < padded) memory_ = os::PageMemory(padded);
    std::memcpy(memory_.Data(), block.data(), block.size());
    return std::string_view(memory_.Data(), block.size());
  }

 private:
  os::PageMemory memory_;
};

// A worker's kept lines of one block, each followed by the output's line end; the lines must lie
// in a CopiedBlock.
class KeptLines {
 public:
  explicit KeptLines(std::string_view lineEnd) : lineEnd_(lineEnd) {
    std::memcpy(shortLineEnd_.data(), lineEnd.data(), std::min(lineEnd.size(), kCopyBytes));
  }
  // Empties it for the kept lines of `block`, which with their line ends take at most as many
  // bytes again as each line's break.
  void Clear(std::string_view block) {
    const std::size_t room = block.size() * (1 + lineEnd_.size()) + kCopyBytes;
    if (memory_.Size() < room) memory_ = os::PageMemory(room);
    used_ = 0;
  }
  void Add(std::string_view line) {
    char* at = memory_.Data() + used_;
    if (line.size() <= kCopyBytes) {
      std::memcpy(at, line.data(), kCopyBytes);
    } else {
      std::memcpy(at, line.data(), line.size());
    }
    at += line.size();
    if (lineEnd_.size() <= kCopyBytes) {
      std::memcpy(at, shortLineEnd_.data(), kCopyBytes);
    } else {
      std::memcpy(at, lineEnd_.data(), lineEnd_.size());
    }
    used_ += line.size() + lineEnd_.size();
  }
  // The output ends the last line itself.
  void MoveTo(LineOutput& output) const {
    if (used_ > 0) output.WriteLine(std::string_view(memory_.Data(), used_ - lineEnd_.size()));
  }

 private:
  std::string_view lineEnd_;
  std::array<char, kCopyBytes> shortLineEnd_{};
  os::PageMemory memory_;
  std::size_t used_ = 0;
};

// Calls keep(trimmed) for each line of `block` whose trimmed bytes are neither empty nor held
// in `keys`, in order; returns how many lines the block holds.
template <typename Keep>
std::size_t SiftBlock(std::string_view block, const FlatKeySet& keys, Keep&& keep) {
  // Lines pass four stages some lines apart, so that the memory each stage reads has arrived
  // when it runs: hash the line and fetch its filter word; test the filter and fetch the slot of
  // a line that passes; find the key filed there and fetch it; compare. One line at a time would
  // wait on every miss in turn.
  // Lines now come from the splitter a few nanoseconds apart: eight of them were less than one
  // fetch from far memory.
  constexpr std::size_t kLead = 16;
  constexpr std::size_t kRing = 4 * kLead;
  struct Ahead {
    std::string_view trimmed;
    std::uint64_t hash;
    bool maybeHeld;
    const char* candidate;
  };
  std::array<Ahead, kRing> ahead;
  std::size_t hashed = 0;
  std::size_t filtered = 0;
  std::size_t found = 0;
  std::size_t done = 0;
  const auto filterNext = [&] {
    Ahead& line = ahead[filtered++ % kRing];
    line.maybeHeld = !line.trimmed.empty() && keys.MayHold(line.hash);
    if (line.maybeHeld) keys.PrefetchSlot(line.hash);
  };
  const auto findNext = [&] {
    Ahead& line = ahead[found++ % kRing];
    line.candidate = line.maybeHeld ? keys.Candidate(line.hash) : nullptr;
    if (line.candidate != nullptr) __builtin_prefetch(line.candidate);
  };
  const auto decideNext = [&] {
    const Ahead& line = ahead[done++ % kRing];
    if (!line.trimmed.empty() && !keys.Holds(line.trimmed, line.hash, line.candidate))
      keep(line.trimmed);
  };
  const std::size_t lines = ForEachLineIn(block, [&](std::string_view text) {
    Ahead& line = ahead[hashed++ % kRing];
    line.trimmed = linecore::TrimBytes(text);
    line.hash = FlatKeySet::Hash(line.trimmed);
    keys.PrefetchFilter(line.hash);
    if (hashed > kLead) filterNext();
    if (hashed > 2 * kLead) findNext();
    if (hashed > 3 * kLead) decideNext();
  });
  while (filtered < hashed) filterNext();
  while (found < hashed) findNext();
  while (done < hashed) decideNext();
  return lines;
}

// Raised when file 2's keys outgrow the memory the run set aside for them.
struct KeysDoNotFit {};

// The keys a worker has gathered and not yet added.
constexpr std::size_t kKeysAtOnce = 4096;

// File 2's non-empty trimmed lines, read in place and added by all workers at once: the lines
// are counted first, so that the slots are made for all of them before any is filed.
FlatKeySet KeysOfFile2(const InputFile& input2, const RunSettings& settings) {
  FlatKeySet keys(MemoryNeededFor(input2.Size()));
  settings.BeginPhase("reading file 2", input2.Size());
  const int workers = std::max(settings.threads, 1);
  const MappedFile file(input2.Descriptor(), static_cast<std::size_t>(input2.Size()),
                        input2.Name());
  const std::string_view text =
      file.Text().substr(0, TextSize(input2, file.Text(), workers, settings));
  WarnOfLongLines(text, false, input2.Name(), settings);
  const std::vector<std::size_t> cuts = LineCuts(text, workers);
  const auto share = [&](int worker) {
    const auto at = static_cast<std::size_t>(worker);
    return text.substr(cuts[at], cuts[at + 1] - cuts[at]);
  };
  std::vector<std::size_t> lines(static_cast<std::size_t>(workers));
  WorkerGroup counting;
  counting.Run(workers, [&](int worker) {
    lines[static_cast<std::size_t>(worker)] = ForEachLineIn(share(worker), [](std::string_view) {});
  });
  std::size_t total = 0;
  for (const std::size_t count : lines) total += count;
  // Too many lines for the slots at once: filed one by one, the slots doubled as they fill.
  const bool shared = keys.Expect(total);
  WorkerGroup adding;
  adding.Run(shared ? workers : 1, [&](int worker) {
    std::optional<FlatKeySet::SharedFill> fill;
    if (shared) fill.emplace(keys);
    std::vector<std::string_view> trimmed;
    trimmed.reserve(kKeysAtOnce);
    const auto addTrimmed = [&] {
      if (!(fill ? fill->Add(trimmed) : keys.Add(trimmed))) throw KeysDoNotFit();
      trimmed.clear();
      adding.ThrowIfGivenUp();
      settings.CheckStop();
    };
    const std::string_view mine = shared ? share(worker) : text;
    const char* reported = mine.data();
    const std::size_t count = ForEachLineIn(mine, [&](std::string_view line) {
      if (const std::string_view key = linecore::TrimBytes(line); !key.empty())
        trimmed.push_back(key);
      if (trimmed.size() == kKeysAtOnce) {
        addTrimmed();
        settings.Advance(static_cast<std::uint64_t>(line.data() + line.size() - reported), 0);
        reported = line.data() + line.size();
      }
    });
    addTrimmed();
    settings.Advance(static_cast<std::uint64_t>(mine.data() + mine.size() - reported), count);
  });
  return keys;
}

// File 2 fits: its keys are held in a set that is only read afterwards, while file 1 is read a
// block at a time and its blocks are looked up on all threads at once, their kept lines written
// in file 1's order, straight from the block. False, with nothing read of file 1, when file 2's
// keys do not fit after all; file 2 was read through a mapping, so its descriptor has not moved.
bool SiftFileInMemory(const InputFile& input1, const InputFile& input2, bool deduplicate,
                      const RunSettings& settings, LineOutput& output) {
  std::optional<FlatKeySet> keys;
  try {
    keys.emplace(KeysOfFile2(input2, settings));
  } catch (const KeysDoNotFit&) {
    return false;
  }
  settings.BeginPhase("filtering", input1.Size());
  linecore::ResultList results;
  struct Worker {
    CopiedBlock copy;
    KeptLines written;
    std::vector<std::string_view> distinct;
  };
  WorkOnBlocksInOrder(
      input1, std::min({input1.BlockSize(), settings.BlockBytes(), kSiftBlockBytes}), settings,
      [&] {
        return Worker{{}, KeptLines(output.LineEnd()), {}};
      },
      [](Worker& worker, std::string_view block) { return worker.copy.Copy(block); },
      [&](Worker& worker, std::string_view text) {
        worker.distinct.clear();
        if (!deduplicate) worker.written.Clear(text);
        return SiftBlock(text, *keys, [&](std::string_view line) {
          if (deduplicate) {
            worker.distinct.push_back(line);
          } else {
            worker.written.Add(line);
          }
        });
      },
      [&](Worker& worker) {
        if (deduplicate) {
          for (const std::string_view line : worker.distinct) results.Append(line);
        } else {
          worker.written.MoveTo(output);
        }
      });
  if (deduplicate) WriteDistinctResults(results, settings, output);
  return true;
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
      MemoryNeededFor(input2.Size()) + 2 * input1.Size() <= settings.memoryLimit &&
      SiftFileInMemory(input1, input2, deduplicate, settings, output))
    return;
  SiftFileInParts(input1, input2, deduplicate, settings, output);
}

}  // namespace lineengine
