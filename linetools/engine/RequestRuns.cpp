#include "linetools/engine/RequestRuns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <set>

#include "linetools/core/KeywordSet.h"
#include "linetools/core/LineList.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/BucketParts.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/DistinctKeys.h"
#include "linetools/engine/FormattedLines.h"
#include "linetools/engine/InputFile.h"
#include "linetools/engine/KeyTally.h"
#include "linetools/engine/StretchReader.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/WorkerGroup.h"
#include "os/FileError.h"
#include "os/PageMemory.h"
#include "os/ReadAll.h"

namespace lineengine {

namespace {

constexpr std::uint64_t kCheckEvery = std::uint64_t{1} << 16;
// Below this many bytes a second worker costs more than it saves.
constexpr std::uint64_t kBytesForWorkers = std::uint64_t{1} << 20;
constexpr std::size_t kRunReadBuffer = std::size_t{1} << 20;
// Results that one worker formats while others format theirs.
constexpr std::uint64_t kSegmentLines = std::uint64_t{1} << 16;
// Bytes of held text that one worker splits into lines at a time: at most the first, and a
// sixteenth of a worker's share down to the second, which keeps workers even on small inputs.
constexpr std::size_t kMostSliceBytes = std::size_t{1} << 20;
constexpr std::size_t kLeastSliceBytes = std::size_t{64} << 10;
// Slices split ahead of the slowest worker's tally, for two workers; more workers keep two each.
constexpr std::size_t kSlicesAhead = 8;
// Held bytes a share's tally expects a distinct key for: a list of short lines with a few
// repeats fills its table to about its size at once, while a list of copies leaves most of the
// table's pages untouched.
constexpr std::uint64_t kBytesPerExpectedKey = 40;

// The front of a record in a part or run file: two numbers and the body's size. A size that 32
// bits cannot hold is marked by their largest value and follows in 64 bits.
struct RecordHead {
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t size;
};
constexpr std::size_t kHeadBytes = 20;
constexpr std::size_t kLongHeadBytes = kHeadBytes + 8;
constexpr std::uint32_t kLongSize = UINT32_MAX;

std::string_view EncodeHead(const RecordHead& head, char (&bytes)[kLongHeadBytes]) {
  std::memcpy(bytes, &head.a, 8);
  std::memcpy(bytes + 8, &head.b, 8);
  if (head.size < kLongSize) {
    const auto size = static_cast<std::uint32_t>(head.size);
    std::memcpy(bytes + 16, &size, 4);
    return {bytes, kHeadBytes};
  }
  std::memcpy(bytes + 16, &kLongSize, 4);
  std::memcpy(bytes + kHeadBytes, &head.size, 8);
  return {bytes, kLongHeadBytes};
}

// The head's bytes, from the first kHeadBytes of it.
std::size_t HeadBytes(const char* bytes) {
  std::uint32_t size;
  std::memcpy(&size, bytes + 16, 4);
  return size == kLongSize ? kLongHeadBytes : kHeadBytes;
}

// Reads HeadBytes(bytes) bytes.
RecordHead DecodeHead(const char* bytes) {
  RecordHead head;
  std::memcpy(&head.a, bytes, 8);
  std::memcpy(&head.b, bytes + 8, 8);
  std::uint32_t size;
  std::memcpy(&size, bytes + 16, 4);
  head.size = size;
  if (size == kLongSize) std::memcpy(&head.size, bytes + kHeadBytes, 8);
  return head;
}

// Calls visit(head, body) for each record of `bytes`.
template <typename Visit>
void ForEachRecord(std::string_view bytes, Visit&& visit) {
  while (bytes.size() >= kHeadBytes && bytes.size() >= HeadBytes(bytes.data())) {
    const std::size_t headBytes = HeadBytes(bytes.data());
    const RecordHead head = DecodeHead(bytes.data());
    visit(head, bytes.substr(headBytes, head.size));
    bytes.remove_prefix(std::min<std::size_t>(bytes.size(), headBytes + head.size));
  }
}

// What walks the records of `bytes` as often as asked.
auto RecordsIn(const std::string& bytes) {
  return [&bytes](const auto& visit) { ForEachRecord(bytes, visit); };
}

// Kinds of records in a part file: a key of the sifting files, or a line of the kept stream.
constexpr std::uint64_t kSiftRecord = 0;
constexpr std::uint64_t kLineRecord = 1;

// A regular file read whole into huge pages, on all threads, padded for the line splitter. The
// tally, the sort and the writing reach its lines at random: mapped in small pages, the file cost
// a page walk at most of those reaches.
class HeldFile {
 public:
  HeldFile(int fd, std::size_t size, const std::string& name, const RunSettings& settings)
      : memory_(linecore::LineList::PaddedSize(size)), size_(size) {
    const std::size_t stripes = (size + kReadStripe - 1) / kReadStripe;
    std::atomic<std::size_t> nextStripe{0};
    WorkerGroup group;
    const auto threads = std::min<std::size_t>(stripes, static_cast<std::size_t>(settings.threads));
    group.Run(static_cast<int>(std::max<std::size_t>(threads, 1)), [&](int) {
      for (std::size_t stripe = nextStripe++; stripe < stripes; stripe = nextStripe++) {
        settings.CheckStop();
        group.ThrowIfGivenUp();
        const std::size_t from = stripe * kReadStripe;
        const std::size_t to = std::min(size, from + kReadStripe);
        os::ReadAllAt(fd, memory_.Data() + from, to - from, static_cast<off_t>(from), name);
        settings.Advance(to - from, 0);
      }
    });
  }
  std::string_view Text() const { return {memory_.Data(), size_}; }

 private:
  // Bytes a thread reads between looks at the stop flag.
  static constexpr std::size_t kReadStripe = std::size_t{16} << 20;

  os::PageMemory memory_;
  std::size_t size_;
};

// A source of results or removed lines, one after another in a range's order.
class ResultCursor {
 public:
  virtual ~ResultCursor() = default;
  virtual bool Next(TallyResult& result) = 0;
};

// Records of a run file, or of a stretch of one: first, count, then the line.
class FileCursor : public ResultCursor {
 public:
  // Reads `fd` from `from` up to `to` or its end; it stays the caller's.
  FileCursor(int fd, const std::string& name, std::uint64_t from = 0, std::uint64_t to = UINT64_MAX,
             std::size_t bufferBytes = kRunReadBuffer)
      : records_(fd, name, from, to, bufferBytes) {}
  bool Next(TallyResult& result) override {
    RecordHead head;
    std::string_view record;
    if (!NextRecord(head, record)) return false;
    result = {head.a, head.b, record.substr(record.size() - head.size), {}};
    RankByShown(result);
    return true;
  }
  // The next record's head and its bytes whole, valid until the next call; false at the end.
  bool NextRecord(RecordHead& head, std::string_view& record) {
    if (!records_.Hold(kHeadBytes)) return false;
    const std::size_t headBytes = HeadBytes(records_.Front());
    if (!records_.Hold(headBytes)) throw os::FileError::CannotRead(records_.Name(), EIO);
    head = DecodeHead(records_.Front());
    if (!records_.Hold(headBytes + head.size))
      throw os::FileError::CannotRead(records_.Name(), EIO);
    record = {records_.Front(), headBytes + head.size};
    records_.Consume(record.size());
    return true;
  }

 private:
  StretchReader records_;
};

// A part file's records, placed by the key their line is compared by, as they were routed.
class ShapedRecords : public PartRecords {
 public:
  explicit ShapedRecords(const RunRequest& request) : request_(request) {}
  void ForEach(int fd, const std::string& name, const Visit& visit) const override {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) throw os::FileError::CannotRead(name, errno);
    FileCursor records(fd, name, static_cast<std::uint64_t>(at));
    LineShaper shaper(request_);
    RecordHead head;
    std::string_view record;
    while (records.NextRecord(head, record))
      visit(record, shaper.Shape(record.substr(record.size() - head.size)).key);
  }

 private:
  const RunRequest& request_;
};

// What walks the records of a part file from its start as often as asked, as they are read.
auto RecordsOf(int fd, const std::string& name) {
  return [fd, &name](const auto& visit) {
    FileCursor records(fd, name);
    RecordHead head;
    std::string_view record;
    while (records.NextRecord(head, record)) visit(head, record.substr(record.size() - head.size));
  };
}

using ResultOrder = std::function<bool(const TallyResult&, const TallyResult&)>;

// Calls visit(result) for the results of all cursors, merged by `before`; each cursor's own
// results already come in that order.
template <typename Visit>
void Merge(std::vector<std::unique_ptr<ResultCursor>>& cursors, const ResultOrder& before,
           Visit&& visit) {
  std::vector<TallyResult> heads(cursors.size());
  const auto later = [&](std::size_t a, std::size_t b) { return before(heads[b], heads[a]); };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
  for (std::size_t i = 0; i < cursors.size(); ++i)
    if (cursors[i]->Next(heads[i])) queue.push(i);
  while (!queue.empty()) {
    const std::size_t i = queue.top();
    queue.pop();
    visit(heads[i]);
    if (cursors[i]->Next(heads[i])) queue.push(i);
  }
}

bool ByFirst(const TallyResult& a, const TallyResult& b) {
  return a.first < b.first;
}
bool ByShown(const TallyResult& a, const TallyResult& b) {
  return ShownBefore(a, b);
}

// Where a segment of the kept stream begins: a line in one of the blocks held.
struct Segment {
  std::size_t block;
  std::size_t offset;
  std::uint64_t index;
};

class RequestedRun {
 public:
  RequestedRun(const RunRequest& request, const RunSettings& settings, LineOutput& output,
               LineOutput* removed)
      : request_(request),
        settings_(settings),
        output_(output),
        removed_(removed),
        routeShaper_(request) {
    if (request.kind == RunKind::SiftWords) keywords_.emplace(request.keywords);
  }

  RunCounts Run() {
    ReadInputs();
    if (parts_) {
      RunParts();
    } else {
      RunInMemory();
    }
    return counts_;
  }

 private:
  // The least key of a range of sorted keys, and its first bytes as PrefixOf holds them.
  struct Splitter {
    std::uint64_t head;
    std::string key;
  };

  // Bucket order of a de-duplication comes out range by range; every other result is merged.
  bool MergesResults() const { return !request_.deduplicate || request_.order != Order::Bucket; }
  ResultOrder ResultsBefore() const {
    return request_.deduplicate && request_.order == Order::Sorted ? ResultOrder(ByShown)
                                                                   : ResultOrder(ByFirst);
  }
  bool Dropped(const ShapedLine& line) const {
    return line.shown.empty() || (keywords_ && keywords_->OccursIn(line.shown));
  }
  static int Owner(const ShapedLine& line, int parts) {
    return line.shown.empty() ? 0 : PartOfKey(line.key, parts);
  }
  // In memory: which worker tallies the non-empty line, and its key's hash. Results that go out
  // range by range are split by bucket range, or by range of sorted keys when they are sorted by
  // their keys' bytes; the others by the hash.
  int ShareOf(const ShapedLine& line, int workers, std::uint64_t& hash) const {
    hash = KeyTally::Hash(line.key);
    if (!splitters_.empty()) {
      // Most keys differ from a splitter in their first eight bytes, compared as one number.
      const std::uint64_t head = PrefixOf(line.key);
      const auto owner = std::upper_bound(splitters_.begin(), splitters_.end(), line.key,
                                          [head](std::string_view key, const Splitter& splitter) {
                                            return head != splitter.head ? head < splitter.head
                                                                         : key < splitter.key;
                                          });
      return static_cast<int>(owner - splitters_.begin());
    }
    if (MergesResults()) return KeyTally::ShareOf(hash, workers);
    return PartOfKey(line.key, workers);
  }
  template <typename Visit>
  void ForEachLine(std::string_view block, Visit&& visit) const {
    if (request_.nulSeparated) {
      ForEachNulLineIn(block, visit);
    } else {
      ForEachLineIn(block, visit);
    }
  }

  void Emit(const TallyResult& result) {
    ++counts_.linesWritten;
    if (!request_.count) return output_.WriteLine(result.shown);
    char head[24];
    char* end = std::to_chars(head, head + 20, result.count).ptr;
    *end++ = '\t';
    output_.WriteLine(std::string_view(head, static_cast<std::size_t>(end - head)), result.shown);
  }

  // --- Reading: sifting files first, then the kept stream ---

  void ReadInputs() {
    const bool sift = request_.kind == RunKind::SiftFile;
    std::vector<std::pair<std::string, bool>> inputs;  // path, sifting
    if (sift) {
      for (std::size_t i = 1; i < request_.inputs.size(); ++i)
        inputs.emplace_back(request_.inputs[i], true);
      inputs.emplace_back(request_.inputs[0], false);
    } else {
      for (const std::string& path : request_.inputs) inputs.emplace_back(path, false);
    }
    // Sizes are looked up without opening, as opening a named pipe twice could lose its writer.
    std::uint64_t known = 0;
    for (const auto& [path, sifting] : inputs) {
      struct stat info;
      if (!InputFile::IsStandardInput(path) && stat(path.c_str(), &info) == 0 &&
          S_ISREG(info.st_mode))
        known += static_cast<std::uint64_t>(info.st_size);
    }
    settings_.BeginPhase("reading", known);
    if (settings_.forcedParts > 0 || !Fits(known)) StartParts(known);
    for (const auto& [path, sifting] : inputs) ReadInput(path, sifting);
    if (parts_) parts_->Finish();
  }

  bool Fits(std::uint64_t bytes) const { return MemoryNeededFor(bytes) <= settings_.memoryLimit; }

  void ReadInput(const std::string& path, bool sifting) {
    const InputFile file(path);
    if (!InputFile::IsStandardInput(path) && file.Regular() && !parts_ &&
        Fits(held_ + file.Size())) {
      unsigned char head[8] = {};
      const ssize_t got = pread(file.Descriptor(), head, sizeof head, 0);
      if (CompressionOf(head, got > 0 ? static_cast<std::size_t>(got) : 0) == Compression::None) {
        heldFiles_.push_back(
            std::make_unique<HeldFile>(file.Descriptor(), file.Size(), file.Name(), settings_));
        std::string_view text = heldFiles_.back()->Text();
        if (const std::size_t nul = text.find('\0');
            !request_.nulSeparated && nul != std::string_view::npos) {
          settings_.WarnOfNul(file.Name(), nul, text.size() - nul);
          text = text.substr(0, nul);
        }
        counts_.inputBytes += text.size();
        held_ += text.size();
        blocks_[sifting ? 0 : 1].push_back(text);
        return;
      }
    }
    BlockReader reader(OpenText(file.Descriptor(), file.Name(), settings_.stop),
                       std::min(file.BlockSize(), settings_.BlockBytes()), request_.nulSeparated);
    for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
      WarnOfLongLines(block, request_.nulSeparated, file.Name(), settings_);
      counts_.inputBytes += block.size();
      settings_.Advance(block.size(), 0);
      settings_.CheckStop();
      if (parts_) {
        Route(block, sifting);
        continue;
      }
      os::PageMemory copy(linecore::LineList::PaddedSize(block.size()));
      std::memcpy(copy.Data(), block.data(), block.size());
      blocks_[sifting ? 0 : 1].emplace_back(copy.Data(), block.size());
      copies_.push_back(std::move(copy));
      held_ += block.size();
      if (!Fits(held_)) StartParts(held_ * 2);
    }
    if (const auto nul = reader.EndingNul())
      settings_.WarnOfNul(file.Name(), *nul, file.BytesFrom(*nul));
  }

  // From here on every line goes to the part file of its range; what is held goes first.
  void StartParts(std::uint64_t expectedBytes) {
    folder_.emplace(settings_.temporaryFolder);
    partCount_ = PartsFor(expectedBytes, settings_);
    parts_ =
        std::make_unique<PartFiles>(*folder_, "lines", partCount_, settings_.PartBufferBytes());
    for (int sifting = 0; sifting < 2; ++sifting)
      for (const std::string_view block : blocks_[sifting]) Route(block, sifting == 0);
    blocks_[0].clear();
    blocks_[1].clear();
    copies_.clear();
    heldFiles_.clear();
    held_ = 0;
  }

  void Route(std::string_view block, bool sifting) {
    char head[kLongHeadBytes];
    ForEachLine(block, [&](std::string_view line) {
      ++counts_.linesRead;
      const ShapedLine shaped = routeShaper_.Shape(line);
      const std::uint64_t size = line.size();
      if (sifting) {
        if (!shaped.shown.empty())
          parts_->AddRecord(PartOfKey(shaped.key, partCount_),
                            EncodeHead({kSiftRecord, 0, size}, head), line);
      } else {
        parts_->AddRecord(Owner(shaped, partCount_),
                          EncodeHead({kLineRecord, nextIndex_++, size}, head), line);
      }
    });
  }

  // --- In memory: the held text split once, in slices, each line handed to its share's worker ---

  // A stretch of a held block, cut just after a line's end.
  struct Slice {
    bool sifting;
    std::size_t block;
    std::size_t begin;
    std::size_t end;
  };

  // A line as its slice's splitter hands it to the worker of its share: `text` is its key when
  // shaping leaves lines where they are, else the line itself, shaped again by that worker.
  struct RoutedLine {
    std::string_view text;
    std::uint64_t hash;
    // Among the lines of the slice, those handed to other workers or dropped included.
    std::uint64_t index;
  };

  // The held blocks cut into slices, the sifting files' first.
  std::vector<Slice> Slices(int workers) const {
    const std::size_t bytes = std::clamp<std::size_t>(
        held_ / (16 * static_cast<std::size_t>(workers)), kLeastSliceBytes, kMostSliceBytes);
    const char end = request_.nulSeparated ? '\0' : '\n';
    std::vector<Slice> slices;
    for (int sifting = 1; sifting >= 0; --sifting) {
      const std::vector<std::string_view>& blocks = blocks_[sifting == 1 ? 0 : 1];
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::string_view block = blocks[b];
        for (std::size_t begin = 0; begin < block.size();) {
          std::size_t cut = block.size();
          if (block.size() - begin > bytes) {
            const std::size_t found = block.find(end, begin + bytes);
            if (found != std::string_view::npos) cut = found + 1;
          }
          slices.push_back({sifting == 1, b, begin, cut});
          begin = cut;
        }
      }
    }
    return slices;
  }

  void RunInMemory() {
    const int workers = held_ < kBytesForWorkers ? 1 : std::max(1, settings_.threads);
    const auto shares = static_cast<std::size_t>(workers);
    // Written bytes that fold to the key sort apart from it, so only results sorted by their
    // keys' bytes split by range.
    if (workers > 1 && request_.deduplicate && request_.order == Order::Sorted &&
        !request_.ignoreCase)
      splitters_ = RangeSplitters(workers);
    const std::vector<Slice> slices = Slices(workers);
    // Slices whose lines may wait at once: a worker splits ahead while another is late, as on a
    // busy machine, up to this many slices ahead of the slowest tally.
    const std::size_t window = std::max<std::size_t>(kSlicesAhead, 2 * shares);
    std::vector<std::vector<std::vector<RoutedLine>>> routed(
        window, std::vector<std::vector<RoutedLine>>(shares));
    // Under the group's lock: the next slice to split, the lines of each slice once it is split,
    // and the slices each worker has tallied.
    std::size_t nextSplit = 0;
    std::vector<std::optional<std::uint64_t>> sliceLines(slices.size());
    std::vector<std::size_t> tallied(shares, 0);
    std::vector<std::unique_ptr<KeyTally>> tallies(shares);
    settings_.BeginPhase("de-duplicating", held_);
    WorkerGroup group;
    group.Run(workers, [&](int worker) {
      auto& tally = tallies[static_cast<std::size_t>(worker)];
      tally = std::make_unique<KeyTally>(request_, false, held_ / kBytesPerExpectedKey / shares);
      LineShaper shaper(request_);
      const bool stable = shaper.Stable();
      std::uint64_t seen = 0;
      const auto check = [&] {
        if ((++seen & (kCheckEvery - 1)) != 0) return;
        settings_.CheckStop();
        group.ThrowIfGivenUp();
      };
      const auto split = [&](std::size_t p) {
        const Slice& slice = slices[p];
        std::vector<std::vector<RoutedLine>>& lists = routed[p % window];
        std::uint64_t index = 0;
        std::uint64_t hash = 0;
        const std::string_view block = blocks_[slice.sifting ? 0 : 1][slice.block];
        ForEachLine(block.substr(slice.begin, slice.end - slice.begin), [&](std::string_view line) {
          check();
          const ShapedLine shaped = shaper.Shape(line);
          if (!shaped.shown.empty() && (slice.sifting || !Dropped(shaped))) {
            const int share = ShareOf(shaped, workers, hash);
            lists[static_cast<std::size_t>(share)].push_back(
                {stable ? shaped.key : line, hash, index});
          }
          ++index;
        });
        settings_.Advance(slice.end - slice.begin, 0);
        group.Signal([&] { sliceLines[p] = index; });
      };
      std::uint64_t base = 0;  // the index of the next kept slice's first line
      std::size_t next = 0;    // the next slice to tally
      while (true) {
        // A slice split is tallied at once, which frees its lists soonest; else one is split.
        std::optional<std::uint64_t> lines;
        std::optional<std::size_t> toSplit;
        group.WaitUntil([&] {
          if (next == slices.size()) return true;
          if ((lines = sliceLines[next])) return true;
          if (nextSplit < slices.size() &&
              nextSplit < *std::min_element(tallied.begin(), tallied.end()) + window)
            toSplit = nextSplit++;
          return toSplit.has_value();
        });
        if (toSplit) {
          split(*toSplit);
          continue;
        }
        if (!lines) break;
        std::vector<RoutedLine>& list = routed[next % window][static_cast<std::size_t>(worker)];
        for (const RoutedLine& line : list) {
          check();
          const ShapedLine shaped =
              stable ? ShapedLine{line.text, line.text} : shaper.Shape(line.text);
          if (slices[next].sifting) {
            tally->AddSiftKey(shaped.key, line.hash);
          } else {
            tally->AddLine({base + line.index, base + line.index, shaped, line.hash}, stable);
          }
        }
        list.clear();
        if (!slices[next].sifting) base += *lines;
        ++next;
        group.Signal([&] { tallied[static_cast<std::size_t>(worker)] = next; });
      }
      // Every slice is split by now: the lists of this worker's share are done with.
      for (auto& lists : routed)
        std::vector<RoutedLine>().swap(lists[static_cast<std::size_t>(worker)]);
      tally->Finish();
      if (!MergesResults()) {
        group.WaitForTurn(worker);
        for (std::size_t i = 0; i < tally->ResultCount(); ++i) Emit(tally->Result(i));
        group.FinishTurn();
      }
    });
    std::vector<Segment> segments;
    std::uint64_t keptLines = 0;
    for (std::size_t p = 0; p < slices.size(); ++p) {
      counts_.linesRead += *sliceLines[p];
      if (slices[p].sifting) continue;
      segments.push_back({slices[p].block, slices[p].begin, keptLines});
      keptLines += *sliceLines[p];
    }
    for (const auto& tally : tallies) counts_.distinct += tally->Distinct();
    const bool inInputOrder = !request_.deduplicate || request_.order == Order::Input;
    if (MergesResults() && !inInputOrder) WriteSorted(tallies, workers);
    if (inInputOrder || removed_) WalkKeptStream(tallies, segments, inInputOrder, workers);
    counts_.linesRemoved = keptLines - counts_.linesWritten;
  }

  // Keys taken at even steps through the kept stream, sorted: the keys where one worker's range
  // ends and the next one's begins, so that each tallies about its share. Which keys are taken
  // changes only how the work is shared, never the bytes written.
  std::vector<Splitter> RangeSplitters(int workers) const {
    constexpr std::uint64_t kSamples = 4096;
    const char end = request_.nulSeparated ? '\0' : '\n';
    std::uint64_t total = 0;
    for (const std::string_view block : blocks_[1]) total += block.size();
    const std::uint64_t step = std::max<std::uint64_t>(1, total / kSamples);
    LineShaper shaper(request_);
    std::vector<std::string> samples;
    std::uint64_t before = 0;
    for (const std::string_view block : blocks_[1]) {
      for (std::uint64_t at = (step - before % step) % step; at < block.size(); at += step) {
        // The line after the one the step falls in, as far as its first CR or LF.
        const std::size_t from = block.find(end, at);
        if (from == std::string_view::npos) break;
        std::string_view line = block.substr(from + 1);
        line = line.substr(0, line.find(end));
        if (!request_.nulSeparated) line = line.substr(0, line.find('\r'));
        const std::string_view key = shaper.Shape(line).key;
        if (!key.empty()) samples.emplace_back(key);
      }
      before += block.size();
    }
    std::sort(samples.begin(), samples.end());
    std::vector<Splitter> splitters;
    if (samples.empty()) return splitters;
    for (int w = 1; w < workers; ++w) {
      std::string& key =
          samples[samples.size() * static_cast<std::size_t>(w) / static_cast<std::size_t>(workers)];
      splitters.push_back({PrefixOf(key), std::move(key)});
    }
    return splitters;
  }

  // Where a tally's sorted results reach `pivot`.
  static std::size_t LowerBound(const KeyTally& tally, const TallyResult& pivot) {
    std::size_t low = 0;
    std::size_t high = tally.ResultCount();
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (ShownBefore(tally.Result(middle), pivot)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  // The tallies' sorted results, cut into stretches at results of the largest tally, or each
  // tally's on its own when they hold ranges: each stretch merged and formatted by one worker and
  // written in turn.
  void WriteSorted(const std::vector<std::unique_ptr<KeyTally>>& tallies, int workers) {
    std::size_t largest = 0;
    std::size_t total = 0;
    for (std::size_t t = 0; t < tallies.size(); ++t) {
      total += tallies[t]->ResultCount();
      if (tallies[t]->ResultCount() > tallies[largest]->ResultCount()) largest = t;
    }
    // bounds[t][s]: where stretch s begins among tally t's results.
    std::vector<std::vector<std::size_t>> bounds(tallies.size());
    std::size_t stretches = 0;
    if (!splitters_.empty()) {
      // Each tally holds a range of the result: its stretches follow those of the one before.
      std::vector<std::size_t> firstStretch;
      for (const auto& tally : tallies) {
        firstStretch.push_back(stretches);
        stretches += std::max<std::size_t>(1, tally->ResultCount() / kSegmentLines);
      }
      for (std::size_t t = 0; t < tallies.size(); ++t) {
        const std::size_t count = tallies[t]->ResultCount();
        const std::size_t own =
            (t + 1 < tallies.size() ? firstStretch[t + 1] : stretches) - firstStretch[t];
        for (std::size_t s = 0; s <= stretches; ++s) {
          const std::size_t k =
              std::clamp(s, firstStretch[t], firstStretch[t] + own) - firstStretch[t];
          bounds[t].push_back(count * k / own);
        }
      }
    } else {
      stretches = std::max<std::size_t>(1, total / kSegmentLines);
      for (std::size_t t = 0; t < tallies.size(); ++t) {
        bounds[t].assign(stretches + 1, 0);
        bounds[t][stretches] = tallies[t]->ResultCount();
      }
      for (std::size_t s = 1; s < stretches; ++s) {
        const std::size_t at = tallies[largest]->ResultCount() * s / stretches;
        const TallyResult pivot = tallies[largest]->Result(at);
        for (std::size_t t = 0; t < tallies.size(); ++t)
          bounds[t][s] = t == largest ? at : LowerBound(*tallies[t], pivot);
      }
    }
    WorkerGroup group;
    group.Run(workers, [&](int worker) {
      FormattedLines lines(request_.lineEnd);
      std::vector<std::size_t> at(tallies.size());
      std::vector<TallyResult> heads(tallies.size());
      for (std::size_t s = static_cast<std::size_t>(worker); s < stretches;
           s += static_cast<std::size_t>(workers)) {
        settings_.CheckStop();
        group.ThrowIfGivenUp();
        for (std::size_t t = 0; t < tallies.size(); ++t) {
          at[t] = bounds[t][s];
          if (at[t] < bounds[t][s + 1]) heads[t] = tallies[t]->Result(at[t]);
        }
        while (true) {
          std::size_t first = tallies.size();
          for (std::size_t t = 0; t < tallies.size(); ++t)
            if (at[t] < bounds[t][s + 1] &&
                (first == tallies.size() || ShownBefore(heads[t], heads[first])))
              first = t;
          if (first == tallies.size()) break;
          if (request_.count) {
            lines.Add(heads[first].count, heads[first].shown);
          } else {
            lines.Add(heads[first].shown);
          }
          const KeyTally& tally = *tallies[first];
          // Results lie where their lines were first met: ask for them some way ahead.
          tally.PrefetchResult(at[first]);
          if (++at[first] < bounds[first][s + 1]) heads[first] = tally.Result(at[first]);
        }
        group.WaitForTurn(static_cast<int>(s));
        counts_.linesWritten += lines.Lines();
        lines.MoveTo(output_);
        group.FinishTurn();
      }
    });
  }

  // Goes through the kept stream in the input's order once more, a segment a worker at a time:
  // writes the result when it comes in that order, and the lines left out when they are asked
  // for.
  void WalkKeptStream(const std::vector<std::unique_ptr<KeyTally>>& tallies,
                      const std::vector<Segment>& segments, bool writesResult, int workers) {
    WorkerGroup group;
    group.Run(workers, [&](int worker) {
      std::vector<KeyTally::WrittenLines> shares;
      for (const auto& tally : tallies) shares.emplace_back(*tally);
      LineShaper shaper(request_);
      FormattedLines kept(request_.lineEnd);
      FormattedLines left(request_.lineEnd);
      std::uint64_t index = 0;
      const auto visit = [&](std::string_view line) {
        bool written = false;
        std::uint64_t count = 0;
        for (KeyTally::WrittenLines& share : shares) {
          if (share.Holds(index)) {
            written = share.Written(count);
            break;
          }
        }
        if (!written) {
          if (removed_) left.Add(line);
        } else if (writesResult) {
          const std::string_view shown = shaper.Shape(line).shown;
          if (request_.count) {
            kept.Add(count, shown);
          } else {
            kept.Add(shown);
          }
        }
        ++index;
      };
      for (std::size_t s = static_cast<std::size_t>(worker); s < segments.size();
           s += static_cast<std::size_t>(workers)) {
        settings_.CheckStop();
        group.ThrowIfGivenUp();
        const Segment& from = segments[s];
        const Segment* to = s + 1 < segments.size() ? &segments[s + 1] : nullptr;
        for (KeyTally::WrittenLines& share : shares) share.Skip(index, from.index);
        index = from.index;
        const std::size_t lastBlock = to ? to->block : blocks_[1].size() - 1;
        for (std::size_t b = from.block; b <= lastBlock; ++b) {
          const std::string_view block = blocks_[1][b];
          const std::size_t begin = b == from.block ? from.offset : 0;
          const std::size_t end = to && b == to->block ? to->offset : block.size();
          ForEachLine(block.substr(begin, end - begin), visit);
        }
        group.WaitForTurn(static_cast<int>(s));
        counts_.linesWritten += kept.Lines();
        kept.MoveTo(output_);
        if (removed_) left.MoveTo(*removed_);
        group.FinishTurn();
      }
    });
  }

  // --- In parts: each range on its own, results through run files when they are merged ---

  // Where the tally of a part, or of a piece of one, goes: its results into a file of `results`
  // to be merged, or else out at once (in `turn`, or in the caller's when it is -1); its lines
  // left out into a file of `dropped`, if asked for.
  struct TallyTarget {
    PartFiles* results;
    int resultsFile;
    PartFiles* dropped;
    int droppedFile;
    int turn;
  };
  // The run files of a crowded part's pieces, [0] results and [1] lines left out, each piece's a
  // stretch of them, and where those stretches end.
  struct PieceRuns {
    std::unique_ptr<PartFiles> files;
    std::vector<std::uint64_t> ends[2];
  };

  void RunParts() {
    std::optional<PartFiles> runs;
    std::optional<PartFiles> dropped;
    if (MergesResults()) runs.emplace(*folder_, "results", partCount_, settings_.PartBufferBytes());
    if (removed_) dropped.emplace(*folder_, "removed", partCount_, settings_.PartBufferBytes());
    std::vector<PieceRuns> pieceRuns;
    std::mutex pieceRunsHeld;
    settings_.BeginPhase("de-duplicating", parts_->TotalLines());
    const std::uint64_t pieceBytes = PieceBytes(partCount_, settings_);
    ForEachPartOnWorkers(
        partCount_, MemoryNeededForPart(std::min(parts_->LargestBytes(), pieceBytes), partCount_),
        settings_, [&](int part, THashTableBig&, WorkerGroup& group) {
          if (parts_->Bytes(part) <= pieceBytes) {
            const std::string bytes =
                os::ReadAll(parts_->Descriptor(part), parts_->Bytes(part), parts_->Name(part));
            parts_->Remove(part);
            Tally(RecordsIn(bytes), true, group,
                  {runs ? &*runs : nullptr, part, dropped ? &*dropped : nullptr, part, part});
            return;
          }
          // A part crowded past memory goes in pieces that follow each other in the table's
          // order, written at once in its turn or to run files of its own.
          if (!runs) group.WaitForTurn(part);
          PieceRuns own;
          if (runs || dropped)
            own.files =
                std::make_unique<PartFiles>(*folder_, "pieces", 2, settings_.PartBufferBytes());
          ForEachPieceOfPart(*parts_, part, pieceBytes, settings_, ShapedRecords(request_),
                             [&](int fd, const std::string& name, std::uint64_t bytes) {
                               PartFiles* const files = own.files.get();
                               const TallyTarget target{runs ? files : nullptr, 0,
                                                        dropped ? files : nullptr, 1, -1};
                               if (bytes <= pieceBytes) {
                                 const std::string whole = os::ReadAll(fd, bytes, name);
                                 Tally(RecordsIn(whole), true, group, target);
                               } else if (request_.deduplicate) {
                                 // Copies of one key, read as they come: the tally keeps the key
                                 // once.
                                 Tally(RecordsOf(fd, name), false, group, target);
                               } else {
                                 PassCopies(RecordsOf(fd, name), group, target);
                               }
                               if (!files) return;
                               for (int file = 0; file < 2; ++file)
                                 own.ends[file].push_back(files->Bytes(file));
                             });
          parts_->Remove(part);
          if (!runs) group.FinishTurn();
          if (!own.files) return;
          own.files->Finish();
          const std::lock_guard lock(pieceRunsHeld);
          pieceRuns.push_back(std::move(own));
        });
    counts_.distinct = distinctInParts_;
    if (runs) {
      auto cursors = RunCursors(*runs, 0, pieceRuns);
      Merge(cursors, ResultsBefore(), [&](const TallyResult& r) { Emit(r); });
    }
    if (dropped) {
      auto cursors = RunCursors(*dropped, 1, pieceRuns);
      Merge(cursors, ByFirst, [&](const TallyResult& r) { removed_->WriteLine(r.shown); });
    }
    counts_.linesRemoved = nextIndex_ - counts_.linesWritten;
  }

  // The records of a part or a piece, tallied: forEach(visit) calls visit(head, line) for each
  // record, as often as asked; `held`: the lines stay where they are while the tally lives.
  template <typename ForEach>
  void Tally(const ForEach& forEach, bool held, WorkerGroup& group, const TallyTarget& target) {
    KeyTally tally(request_, true);
    LineShaper shaper(request_);
    const bool stable = held && shaper.Stable();
    std::uint64_t seen = 0;
    std::uint64_t lineRecords = 0;
    forEach([&](const RecordHead& head, std::string_view line) {
      CountRecord(seen, group);
      const ShapedLine shaped = shaper.Shape(line);
      if (head.a == kSiftRecord) {
        tally.AddSiftKey(shaped.key, KeyTally::Hash(shaped.key));
      } else {
        if (!Dropped(shaped))
          tally.AddLine({lineRecords, head.b, shaped, KeyTally::Hash(shaped.key)}, stable);
        ++lineRecords;
      }
    });
    AdvanceRest(seen);
    tally.Finish();
    distinctInParts_ += tally.Distinct();
    char record[kLongHeadBytes];
    if (target.results) {
      for (std::size_t i = 0; i < tally.ResultCount(); ++i) {
        const TallyResult result = tally.Result(i);
        target.results->AddRecord(
            target.resultsFile,
            EncodeHead({result.first, result.count, result.shown.size()}, record), result.shown);
      }
    } else {
      if (target.turn >= 0) group.WaitForTurn(target.turn);
      for (std::size_t i = 0; i < tally.ResultCount(); ++i) Emit(tally.Result(i));
      if (target.turn >= 0) group.FinishTurn();
    }
    if (target.dropped) {
      KeyTally::WrittenLines written(tally);
      std::uint64_t at = 0;
      forEach([&](const RecordHead& head, std::string_view line) {
        if (head.a != kLineRecord) return;
        std::uint64_t count;
        if (!written.Holds(at++) || !written.Written(count))
          target.dropped->AddRecord(target.droppedFile, EncodeHead({head.b, 0, head.size}, record),
                                    line);
      });
    }
  }

  // The records of a piece of copies of one key when nothing is de-duplicated: each kept copy
  // is a result of its own, so they go to the run files as they are read instead of being held.
  // The sifting keys come first in a part, as in a tally.
  template <typename ForEach>
  void PassCopies(const ForEach& forEach, WorkerGroup& group, const TallyTarget& target) {
    LineShaper shaper(request_);
    std::set<std::string, std::less<>> siftKeys;
    std::uint64_t seen = 0;
    char record[kLongHeadBytes];
    forEach([&](const RecordHead& head, std::string_view line) {
      CountRecord(seen, group);
      const ShapedLine shaped = shaper.Shape(line);
      if (head.a == kSiftRecord) {
        siftKeys.emplace(shaped.key);
      } else if (!Dropped(shaped) && siftKeys.contains(shaped.key) == request_.common) {
        target.results->AddRecord(
            target.resultsFile, EncodeHead({head.b, 1, shaped.shown.size()}, record), shaped.shown);
      } else if (target.dropped) {
        target.dropped->AddRecord(target.droppedFile, EncodeHead({head.b, 0, head.size}, record),
                                  line);
      }
    });
    AdvanceRest(seen);
  }

  // Counts as done the records of a part or piece, `seen` in all, that the last whole round of
  // kCheckEvery left out: many pieces hold fewer.
  // Counts a record of a part or a piece; every kCheckEvery of them, looks for a stop and moves
  // the progress on.
  void CountRecord(std::uint64_t& seen, WorkerGroup& group) const {
    if ((++seen & (kCheckEvery - 1)) != 0) return;
    settings_.CheckStop();
    group.ThrowIfGivenUp();
    settings_.Advance(kCheckEvery, kCheckEvery);
  }

  void AdvanceRest(std::uint64_t seen) const {
    settings_.Advance(seen & (kCheckEvery - 1), seen & (kCheckEvery - 1));
  }

  // Cursors over the parts' run files and file `file` of the pieces'. Only what holds results
  // gets a cursor, and the cursors share what the buffers of part files may hold.
  std::vector<std::unique_ptr<ResultCursor>> RunCursors(PartFiles& runs, int file,
                                                        const std::vector<PieceRuns>& pieceRuns) {
    runs.Finish();
    struct Stretch {
      const PartFiles* files;
      int file;
      std::uint64_t from;
      std::uint64_t to;
    };
    std::vector<Stretch> stretches;
    for (int part = 0; part < runs.Count(); ++part)
      if (runs.Bytes(part) > 0) stretches.push_back({&runs, part, 0, runs.Bytes(part)});
    for (const PieceRuns& pieces : pieceRuns) {
      std::uint64_t from = 0;
      for (const std::uint64_t to : pieces.ends[file]) {
        if (to > from) stretches.push_back({pieces.files.get(), file, from, to});
        from = to;
      }
    }
    const std::size_t bufferBytes = std::clamp<std::size_t>(
        settings_.PartBufferBytes() / std::max<std::size_t>(stretches.size(), 1),
        std::size_t{64} << 10, kRunReadBuffer);
    std::vector<std::unique_ptr<ResultCursor>> cursors;
    for (const Stretch& s : stretches)
      cursors.push_back(std::make_unique<FileCursor>(
          s.files->Descriptor(s.file), s.files->Name(s.file), s.from, s.to, bufferBytes));
    return cursors;
  }

  const RunRequest& request_;
  const RunSettings& settings_;
  LineOutput& output_;
  LineOutput* removed_;
  std::optional<linecore::KeywordSet> keywords_;
  LineShaper routeShaper_;
  RunCounts counts_;
  // In memory: the blocks of the sifting files [0] and of the kept stream [1].
  std::vector<std::string_view> blocks_[2];
  std::vector<os::PageMemory> copies_;
  std::vector<std::unique_ptr<HeldFile>> heldFiles_;
  std::uint64_t held_ = 0;
  // In memory, when workers tally ranges of sorted keys: the least key of each range but the
  // first.
  std::vector<Splitter> splitters_;
  // In parts.
  std::optional<TemporaryFolder> folder_;
  std::unique_ptr<PartFiles> parts_;
  int partCount_ = 0;
  std::uint64_t nextIndex_ = 0;
  std::atomic<std::uint64_t> distinctInParts_{0};
};

}  // namespace

RunCounts RunRequested(const RunRequest& request, const RunSettings& settings, LineOutput& output,
                       LineOutput* removed) {
  return RequestedRun(request, settings, output, removed).Run();
}

}  // namespace lineengine
