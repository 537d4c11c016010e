#include "linetools/engine/HeldDistinct.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "hashtable/HashTable.h"
#include "hashtable/KeyHash.h"
#include "hashtable/KeyOrder.h"
#include "hashtable/Prefetch.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/HeldText.h"
#include "linetools/engine/MappedFile.h"
#include "linetools/engine/PrefixSort.h"
#include "linetools/engine/WorkerGroup.h"
#include "os/PageArray.h"

namespace lineengine {

namespace {

using hashtable_detail::Prefetch;
using os::PageArray;

// Lines between two looks at the stop flag and two reports of progress.
constexpr std::size_t kCheckEvery = std::size_t{1} << 16;
// Lines between asking for a slot of the set and reading it: enough to cover a fetch from memory.
constexpr std::size_t kAhead = 16;
// Fewer distinct sampled lines than this tell nothing of how the keys fall.
constexpr std::size_t kLeastSamples = 64;
// Keys this long on average are held whatever buckets they fall into: from here on the table's
// hash reads only some of a key's bytes.
constexpr std::size_t kLongKey = 32;
// Below this many keys a bucket is sorted by plain comparisons.
constexpr std::size_t kFewKeys = 16;
// What a line costs besides its bytes: its record, its copy gathered by bucket, up to four slots
// of its bucket's set (twice its keys, rounded up to a power of two) and its item in the sort.
constexpr std::uint64_t kBytesPerLine = 2 * 24 + 4 * 4 + 16;
// The program, its threads, the output's buffer and the counts of a range's buckets.
constexpr std::uint64_t kFixedBytes = std::uint64_t{32} << 20;
// Lines of at least two bytes, the last excepted, number fewer than 2^32 below this: the order
// counts keys in 32 bits.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 33;

struct HeldLine {
  const char* data;
  std::uint32_t size;
  std::uint32_t bucket;
  std::uint64_t hash;

  std::string_view Bytes() const { return {data, size}; }
};

// A list of records in the same memory, grown by doubling, which a good guess of its length
// makes rare.
template <typename T>
class PageList {
 public:
  void Reserve(std::size_t count) {
    if (count > capacity_) MoveTo(count);
  }
  void Push(const T& item) {
    if (size_ == capacity_) MoveTo(2 * capacity_ + 1024);
    items_[size_++] = item;
  }
  const T* begin() const { return items_.Data(); }
  const T* end() const { return items_.Data() + size_; }
  std::size_t size() const { return size_; }

 private:
  void MoveTo(std::size_t capacity) {
    PageArray<T> larger(capacity);
    if (size_ > 0) std::memcpy(larger.Data(), items_.Data(), size_ * sizeof(T));
    items_ = std::move(larger);
    capacity_ = capacity;
  }
  PageArray<T> items_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One worker's lines, by the range of the table's order that holds them.
using LinesByRange = std::vector<PageList<HeldLine>>;

// A range's lines, copies included, gathered by bucket: those of bucket `least + b` are
// lines[starts[b], starts[b + 1]).
struct RangeLines {
  PageArray<HeldLine> lines;
  std::vector<std::uint32_t> starts;
  std::uint32_t least = 0;

  std::size_t Count() const { return starts.empty() ? 0 : starts.back(); }
};

// Every worker's lines of one range gathered by bucket. Empties the lists.
RangeLines GatherByBucket(std::vector<LinesByRange>& lines, int range, const RunSettings& settings,
                          const WorkerGroup& group) {
  std::size_t count = 0;
  std::uint32_t least = UINT32_MAX;
  std::uint32_t greatest = 0;
  for (const LinesByRange& mine : lines) {
    for (const HeldLine& line : mine[static_cast<std::size_t>(range)]) {
      least = std::min(least, line.bucket);
      greatest = std::max(greatest, line.bucket);
    }
    count += mine[static_cast<std::size_t>(range)].size();
  }
  RangeLines gathered{PageArray<HeldLine>(count), {}, least};
  if (count == 0) return gathered;
  gathered.starts.assign(greatest - least + 2, 0);
  std::vector<std::uint32_t>& starts = gathered.starts;
  for (const LinesByRange& mine : lines)
    for (const HeldLine& line : mine[static_cast<std::size_t>(range)])
      ++starts[line.bucket - least + 1];
  for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (LinesByRange& mine : lines) {
    PageList<HeldLine>& list = mine[static_cast<std::size_t>(range)];
    for (const HeldLine& line : list) gathered.lines[next[line.bucket - least]++] = line;
    list = PageList<HeldLine>();
    settings.CheckStop();
    group.ThrowIfGivenUp();
  }
  return gathered;
}

// Keeps the first copy of each of the `n` keys of one bucket, moved to the front in the order
// met; how many that leaves. The set is the bucket's own, small enough for a cache when the
// bucket is, where one set over the whole range would miss it on nearly every key.
std::size_t DropCopies(HeldLine* keys, std::size_t n, std::vector<std::uint32_t>& slots) {
  if (n < 2) return n;
  // Open addressing, at most half full.
  const std::size_t capacity = std::bit_ceil(2 * n);
  const std::uint64_t mask = capacity - 1;
  slots.assign(capacity, 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) Prefetch(&slots[keys[i + kAhead].hash & mask]);
    const HeldLine line = keys[i];
    for (std::uint64_t at = line.hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots[at];
      if (slot == 0) {
        keys[kept++] = line;
        slots[at] = static_cast<std::uint32_t>(kept);
        break;
      }
      const HeldLine& held = keys[slot - 1];
      if (held.hash == line.hash && held.Bytes() == line.Bytes()) break;
    }
  }
  return kept;
}

// The keys of one bucket without the head they all share, for the radix sort.
struct KeyTails {
  const HeldLine* keys;
  std::size_t shared;

  std::string_view Bytes(std::uint32_t key) const { return keys[key].Bytes().substr(shared); }
  void AskForPlace(std::uint32_t key) const { Prefetch(keys + key); }
  void AskForBytes(std::uint32_t key, std::size_t from) const {
    Prefetch(keys[key].data + shared + from);
  }
};

// A range's lines, formatted while the ranges before it are written, in memory that holds them
// all: the guess of its size is exact, as it counts every copy.
class FormattedRange {
 public:
  FormattedRange(std::size_t bytes, std::string_view lineEnd) : text_(bytes), lineEnd_(lineEnd) {}
  void Add(std::string_view line) {
    std::memcpy(text_.Data() + used_, line.data(), line.size());
    std::memcpy(text_.Data() + used_ + line.size(), lineEnd_.data(), lineEnd_.size());
    used_ += line.size() + lineEnd_.size();
  }
  // The output ends the last line itself.
  void MoveTo(LineOutput& output) const {
    if (used_ > 0) output.WriteLine({text_.Data(), used_ - lineEnd_.size()});
  }

 private:
  PageArray<char> text_;
  std::string_view lineEnd_;
  std::size_t used_ = 0;
};

// Lines that go straight to the output.
struct Written {
  LineOutput& output;
  void Add(std::string_view line) { output.WriteLine(line); }
};

// Adds the `n` keys of one bucket to `lines`, sorted by their bytes. Keys with long shared heads,
// such as URLs that differ in a trailing number, are compared from where they first differ.
template <typename Lines>
void AddBucket(HeldLine* keys, std::size_t n, std::vector<PrefixItem>& items, Lines& lines) {
  if (n < kFewKeys) {
    std::sort(keys, keys + n, [](const HeldLine& a, const HeldLine& b) {
      return TBucket::CompareStrings(a.Bytes(), b.Bytes()) < 0;
    });
    for (std::size_t i = 0; i < n; ++i) lines.Add(keys[i].Bytes());
    return;
  }
  // The shared head is guessed from a few keys and checked while the items are made, so that a
  // bucket's keys are read from memory once before the sort; a wrong guess makes them again.
  const std::string_view first = keys[0].Bytes();
  std::size_t shared = first.size();
  for (std::size_t i = 1; i < kFewKeys && shared > 0; ++i)
    shared = hashtable_detail::SharedLength(first, keys[i].Bytes(), shared);
  items.resize(n);
  for (std::size_t guess = shared, checked = shared;; guess = shared) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) Prefetch(keys[i + kAhead].data);
      const std::string_view bytes = keys[i].Bytes();
      checked = hashtable_detail::SharedLength(first, bytes, checked);
      items[i] =
          PrefixItemOf(bytes.substr(std::min(guess, bytes.size())), static_cast<std::uint32_t>(i));
    }
    shared = checked;
    if (shared == guess) break;
  }
  SortByPrefix(items.data(), n, KeyTails{keys, shared});
  // A key's record is asked for twice as far ahead as its bytes, which the record points to.
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) Prefetch(&keys[items[i + 2 * kAhead].key]);
    if (i + kAhead < n) Prefetch(keys[items[i + kAhead].key].data);
    lines.Add(keys[items[i].key].Bytes());
  }
}

// Adds each distinct key of `gathered` once to `lines` in the table's order: bucket by bucket,
// each bucket's copies dropped, then sorted and written while its keys' bytes are still in the
// cache.
template <typename Lines>
void AddInTableOrder(const RangeLines& gathered, Lines& lines, const RunSettings& settings,
                     const WorkerGroup& group) {
  const std::vector<std::uint32_t>& starts = gathered.starts;
  if (starts.empty()) return;
  const std::size_t count = gathered.Count();
  std::vector<std::uint32_t> slots;
  std::vector<PrefixItem> items;
  std::size_t asked = 0;
  std::size_t added = 0;
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    const std::size_t begin = starts[b];
    const std::size_t end = starts[b + 1];
    if (begin == end) continue;
    // The keys of the next few buckets are fetched while these are sorted.
    for (asked = std::max(asked, begin); asked < std::min(end + kAhead, count); ++asked)
      Prefetch(gathered.lines[asked].data);
    HeldLine* const keys = &gathered.lines[begin];
    AddBucket(keys, DropCopies(keys, end - begin, slots), items, lines);
    if ((added += end - begin) >= kCheckEvery) {
      added = 0;
      settings.CheckStop();
      group.ThrowIfGivenUp();
    }
  }
}

}  // namespace

bool HeldRunSuits(const std::vector<std::string>& samples) {
  std::vector<std::pair<int, std::string_view>> keys;
  keys.reserve(samples.size());
  std::size_t bytes = 0;
  for (const std::string& sample : samples) {
    keys.emplace_back(THashTableBig::BucketOf(sample), sample);
    bytes += sample.size();
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() < kLeastSamples) return false;
  if (bytes >= kLongKey * samples.size()) return true;
  std::size_t buckets = 0;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || keys[i].first != keys[i - 1].first) ++buckets;
  // Spread keys, even millions of them, rarely meet in one of the 1,048,576 buckets.
  return buckets * 4 < keys.size() * 3;
}

std::uint64_t ExpectedLines(std::uint64_t bytes, const std::vector<std::string>& samples) {
  std::uint64_t sampled = 0;
  for (const std::string& sample : samples) sampled += sample.size() + 1;
  // A quarter more lines than the samples' length tells, as shorter lines may lie elsewhere.
  return sampled == 0 ? bytes : bytes * samples.size() / sampled * 5 / 4 + 1;
}

std::uint64_t MemoryNeededHeld(std::uint64_t bytes, std::uint64_t lines) {
  if (bytes >= kMostBytes) return UINT64_MAX;
  // The mapped text, and the lines that wait for their turn to be written.
  return 2 * bytes + lines * kBytesPerLine + kFixedBytes;
}

void WriteDistinctLinesHeld(const InputFile& input, const KeyRanges& ranges, int workers,
                            std::uint64_t expectedLines, const RunSettings& settings,
                            LineOutput& output) {
  const MappedFile file(input.Descriptor(), static_cast<std::size_t>(input.Size()), input.Name());
  const std::string_view text =
      file.Text().substr(0, TextSize(input, file.Text(), workers, settings));
  const std::vector<std::size_t> cuts = LineCuts(text, workers);

  std::vector<LinesByRange> lines(static_cast<std::size_t>(workers));
  for (LinesByRange& mine : lines) mine.resize(static_cast<std::size_t>(workers));
  WorkerGroup reading;
  reading.Run(workers, [&](int worker) {
    LinesByRange& mine = lines[static_cast<std::size_t>(worker)];
    for (PageList<HeldLine>& list : mine)
      list.Reserve(static_cast<std::size_t>(expectedLines / static_cast<std::uint64_t>(workers) /
                                            static_cast<std::uint64_t>(workers)));
    const std::string_view share = text.substr(
        cuts[static_cast<std::size_t>(worker)],
        cuts[static_cast<std::size_t>(worker) + 1] - cuts[static_cast<std::size_t>(worker)]);
    const char* reported = share.data();
    std::size_t seen = 0;
    ForEachLineIn(share, [&](std::string_view line) {
      if ((++seen & (kCheckEvery - 1)) == 0) {
        settings.CheckStop();
        reading.ThrowIfGivenUp();
        settings.Advance(static_cast<std::uint64_t>(line.data() - reported), kCheckEvery);
        reported = line.data();
      }
      if (line.empty()) return;
      if (line.size() > UINT32_MAX) throw std::length_error("Key too long for the hash table");
      const int bucket = THashTableBig::BucketOf(line);
      mine[static_cast<std::size_t>(ranges.PartOf(line, bucket))].Push(
          {line.data(), static_cast<std::uint32_t>(line.size()), static_cast<std::uint32_t>(bucket),
           KeyHash(line)});
    });
    settings.Advance(static_cast<std::uint64_t>(share.data() + share.size() - reported),
                     seen & (kCheckEvery - 1));
  });

  WorkerGroup ordering;
  ordering.Run(workers, [&](int range) {
    const RangeLines gathered = GatherByBucket(lines, range, settings, ordering);
    if (range == 0) {
      // The first range's turn has come: its lines go out as they are sorted.
      ordering.WaitForTurn(range);
      Written written{output};
      AddInTableOrder(gathered, written, settings, ordering);
    } else {
      // Room for the copies too: the pages they would fill are never touched.
      std::size_t bytes = 0;
      for (std::size_t i = 0; i < gathered.Count(); ++i)
        bytes += gathered.lines[i].size + output.LineEnd().size();
      FormattedRange formatted(bytes, output.LineEnd());
      AddInTableOrder(gathered, formatted, settings, ordering);
      ordering.WaitForTurn(range);
      formatted.MoveTo(output);
    }
    ordering.FinishTurn();
  });
}

}  // namespace lineengine
