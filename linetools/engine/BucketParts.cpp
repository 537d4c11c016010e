/*
 * Spreads keys or records over temporary files, one for each bucket range, and divides a file too
 * large for memory into pieces that follow each other in the big table's order. Parts are filled
 * first, then Finish writes out the buffers and rewinds the files, and only then are they read
 * back through their descriptors. An oversized part is read twice, once to sample keys for the
 * bounds and once to sort its records into a new set of files, and each of those may be divided
 * again. Separately, parts can be shared out among worker threads, as many as the memory limit
 * allows.
 */
#include "linetools/engine/BucketParts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "linetools/engine/LineReader.h"
#include "os/FileError.h"
#include "os/WriteAll.h"

namespace lineengine {

namespace {

// Each part's buffer stays between these bounds.
constexpr std::size_t kSmallestBuffer = std::size_t{4} << 10;
constexpr std::size_t kLargestBuffer = std::size_t{1} << 20;

}  // namespace

// The buffer budget is shared evenly, then clamped: 64 MiB over 256 parts gives 256 KiB each,
// while over 16 parts the 4 MiB share is cut to 1 MiB.
PartFiles::PartFiles(const TemporaryFolder& folder, const std::string& prefix, int parts,
                     std::size_t bufferBytes)
    : folder_(folder),
      parts_(static_cast<std::size_t>(parts)),
      bufferSize_(std::clamp(bufferBytes / static_cast<std::size_t>(std::max(parts, 1)),
                             kSmallestBuffer, kLargestBuffer)) {
  for (int i = 0; i < parts; ++i) {
    Part& part = parts_[static_cast<std::size_t>(i)];
    part.name = folder.NameOf(prefix + "-" + std::to_string(i));
    part.fd = folder.NewFile();
  }
}

PartFiles::~PartFiles() {
  for (Part& part : parts_)
    if (part.fd >= 0) close(part.fd);
}

// Flushing before a direct write keeps the file's bytes in the order they were added. What is
// buffered never exceeds bufferSize_, so the space reserved once is enough.
void PartFiles::Append(Part& part, std::string_view bytes) {
  // A line longer than the buffer goes to the file as it is instead of through a copy.
  if (part.buffer.size() + bytes.size() > bufferSize_) Flush(part);
  if (bytes.size() > bufferSize_) {
    const int error = os::WriteAll(part.fd, bytes.data(), bytes.size());
    if (error != 0) throw os::FileError::CannotWrite(part.name, error);
    return;
  }
  // Reserved at the first use, so a part that gets no short bytes takes no buffer.
  if (part.buffer.capacity() == 0) part.buffer.reserve(bufferSize_);
  part.buffer.insert(part.buffer.end(), bytes.begin(), bytes.end());
}

// The line feed is counted too, so that Bytes matches the file's size after Finish: the key "abc"
// adds 4.
void PartFiles::AddTo(int part, std::string_view key) {
  Part& target = parts_[static_cast<std::size_t>(part)];
  Append(target, key);
  Append(target, "\n");
  target.bytes += key.size() + 1;
  ++target.lines;
}

void PartFiles::AddRecord(int part, std::string_view head, std::string_view body) {
  Part& target = parts_[static_cast<std::size_t>(part)];
  Append(target, head);
  Append(target, body);
  target.bytes += head.size() + body.size();
  ++target.lines;
}

void PartFiles::Flush(Part& part) {
  if (part.buffer.empty()) return;
  const int error = os::WriteAll(part.fd, part.buffer.data(), part.buffer.size());
  if (error != 0) throw os::FileError::CannotWrite(part.name, error);
  part.buffer.clear();
}

void PartFiles::Finish() {
  for (Part& part : parts_) {
    Flush(part);
    part.buffer = {};
    // Writing left the offset at the file's end, where a reader would find nothing.
    if (lseek(part.fd, 0, SEEK_SET) != 0) throw os::FileError::CannotRead(part.name, errno);
  }
}

std::uint64_t PartFiles::LargestBytes() const {
  std::uint64_t largest = 0;
  for (const Part& part : parts_) largest = std::max(largest, part.bytes);
  return largest;
}

std::uint64_t PartFiles::TotalLines() const {
  std::uint64_t total = 0;
  for (const Part& part : parts_) total += part.lines;
  return total;
}

// The file has no name, so closing its descriptor frees its space. The -1 left behind keeps the
// destructor, or a second call, from closing a number that may by then belong to another file.
void PartFiles::Remove(int part) {
  Part& removed = parts_[static_cast<std::size_t>(part)];
  if (removed.fd >= 0) close(std::exchange(removed.fd, -1));
}

bool InTableOrder(std::string_view a, std::string_view b) {
  const int bucketA = THashTableBig::BucketOf(a);
  const int bucketB = THashTableBig::BucketOf(b);
  return bucketA != bucketB ? bucketA < bucketB : TBucket::CompareStrings(a, b) < 0;
}

namespace {

// Splits deeper than this find nothing more to divide.
constexpr int kDeepestSplit = 4;

// A key a line, each written back with its line feed.
class KeyLines : public PartRecords {
 public:
  // The record and the key are the same view, without the line feed; AddTo puts that back when the
  // key is written to a piece.
  void ForEach(int fd, const std::string& name, const Visit& visit) const override {
    for (LineReader lines(fd, name); !lines.AtEnd(); lines.Advance()) {
      const std::string_view key = lines.Current();
      visit(key, key);
    }
  }
  void Add(PartFiles& parts, int part, std::string_view record) const override {
    parts.AddTo(part, record);
  }
};

// A key with its bucket worked out once: comparing in the table's order then hashes nothing, where
// hashing both keys at every comparison took most of a split's time.
struct PlacedKey {
  int bucket;
  // A view only: the text it points at must outlive it, as the samples do for the bounds of a
  // split.
  std::string_view key;
};

PlacedKey Placed(std::string_view key) {
  return {THashTableBig::BucketOf(key), key};
}

bool Before(const PlacedKey& a, const PlacedKey& b) {
  return a.bucket != b.bucket ? a.bucket < b.bucket : TBucket::CompareStrings(a.key, b.key) < 0;
}

// Keys a split is chosen from: enough for even pieces, few enough to cost nothing.
std::vector<std::string> SampleKeys(int fd, const std::string& name, const PartRecords& records,
                                    std::size_t count, std::size_t longest) {
  std::vector<std::string> samples;
  // Seeded by the count, so the same part is sampled, and therefore split, the same way in every
  // run.
  std::mt19937_64 random(count);
  std::uint64_t seen = 0;
  records.ForEach(fd, name, [&](std::string_view, std::string_view key) {
    if (key.size() > longest) return;
    ++seen;
    // A reservoir: the first `count` keys fill it, and after that the key numbered `seen` replaces
    // a random slot with a chance of count / seen. With 1024 slots, the 2048th key gets in half
    // the time.
    if (samples.size() < count) {
      samples.emplace_back(key);
    } else if (const std::uint64_t slot = random() % seen; slot < count) {
      samples[slot].assign(key);
    }
  });
  return samples;
}

// Expects `fd` at its start and hands it on at its start. Pieces are finished one after another in
// bound order, each with its own sub-pieces, which keeps the handler's calls in the table's order.
void SplitInPieces(int fd, const std::string& name, std::uint64_t bytes, std::uint64_t pieceBytes,
                   int depth, const TemporaryFolder& folder, const RunSettings& settings,
                   const PartRecords& records, const PieceHandler& handle) {
  if (bytes <= pieceBytes || depth == kDeepestSplit) return handle(fd, name, bytes);
  // A quarter more pieces than strictly needed leaves room for uneven ones: 1000 MB at 100 MB a
  // piece gives 13, about 77 MB each. What the cap of 256 leaves too large is divided again one
  // level down.
  const std::uint64_t pieces = std::min<std::uint64_t>(bytes * 5 / 4 / pieceBytes + 1, 256);
  const std::size_t sampled = static_cast<std::size_t>(std::max<std::uint64_t>(64 * pieces, 1024));
  // Longer keys are left out of the sample, which then holds a few megabytes at the most.
  const std::size_t longest =
      static_cast<std::size_t>(std::max<std::uint64_t>(pieceBytes / 4 / sampled, 256));
  const std::vector<std::string> samples = SampleKeys(fd, name, records, sampled, longest);
  std::vector<PlacedKey> ordered;
  ordered.reserve(samples.size());
  for (const std::string& sample : samples) ordered.push_back(Placed(sample));
  std::sort(ordered.begin(), ordered.end(), Before);
  std::vector<PlacedKey> bounds;  // piece i holds the keys from bounds[i - 1] up to bounds[i]
  for (std::uint64_t i = 1; i < pieces && !ordered.empty(); ++i) {
    // Evenly spaced samples: with 1024 of them and 13 pieces, the first bound is sample 78. A
    // frequent key may be picked several times, and is kept once so that the bounds strictly rise.
    const PlacedKey& bound = ordered[static_cast<std::size_t>(i * ordered.size() / pieces)];
    if (bounds.empty() || Before(bounds.back(), bound)) bounds.push_back(bound);
  }
  // Sampling read the file to its end; both the handler and the second pass need it from the
  // start.
  if (lseek(fd, 0, SEEK_SET) != 0) throw os::FileError::CannotRead(name, errno);
  // No key was short enough to be sampled, so there is nothing to split at.
  if (bounds.empty()) return handle(fd, name, bytes);

  PartFiles split(folder, "piece", static_cast<int>(bounds.size() + 1), settings.PartBufferBytes());
  std::uint64_t seen = 0;
  records.ForEach(fd, name, [&](std::string_view record, std::string_view key) {
    // Counts the bounds not after the key, so a key equal to a bound goes to the piece that starts
    // there, and copies of a key stay together. With bounds d and m in one bucket, c goes to piece
    // 0, d to 1 and z to 2.
    const int piece = static_cast<int>(
        std::upper_bound(bounds.begin(), bounds.end(), Placed(key), Before) - bounds.begin());
    records.Add(split, piece, record);
    if ((++seen & 0xFFFF) == 0) settings.CheckStop();
  });
  split.Finish();
  for (int piece = 0; piece < split.Count(); ++piece) {
    if (split.Bytes(piece) == 0) continue;
    // A piece as large as the whole was not divided: its keys are copies of one.
    const bool divided = split.Bytes(piece) < bytes;
    SplitInPieces(split.Descriptor(piece), split.Name(piece), split.Bytes(piece), pieceBytes,
                  divided ? depth + 1 : kDeepestSplit, folder, settings, records, handle);
    // Frees this piece's disk space before the next one is divided, which may need files of its
    // own.
    split.Remove(piece);
  }
}

}  // namespace

void ForEachPieceOfPart(PartFiles& parts, int part, std::uint64_t pieceBytes,
                        const RunSettings& settings, const PieceHandler& handle) {
  // The part must have been through Finish. At least 1 byte a piece, as the size is divided by it.
  SplitInPieces(parts.Descriptor(part), parts.Name(part), parts.Bytes(part),
                std::max<std::uint64_t>(pieceBytes, 1), 0, parts.Folder(), settings, KeyLines(),
                handle);
}

void ForEachPieceOfPart(PartFiles& parts, int part, std::uint64_t pieceBytes,
                        const RunSettings& settings, const PartRecords& records,
                        const PieceHandler& handle) {
  SplitInPieces(parts.Descriptor(part), parts.Name(part), parts.Bytes(part),
                std::max<std::uint64_t>(pieceBytes, 1), 0, parts.Folder(), settings, records,
                handle);
}

void ForEachPartOnWorkers(
    int partCount, std::uint64_t memoryPerPart, const RunSettings& settings,
    const std::function<void(int part, THashTableBig& table, WorkerGroup& group)>& work) {
  // With a limit of 8 GB and 3 GB a part, 2 workers run, given enough threads and parts. A part
  // that needs more than the whole limit still gets one worker.
  const int workers = static_cast<int>(std::clamp<std::uint64_t>(
      settings.memoryLimit / std::max<std::uint64_t>(memoryPerPart, 1), 1,
      static_cast<std::uint64_t>(std::max(1, std::min(settings.threads, partCount)))));
  std::atomic<int> nextPart{0};
  WorkerGroup group;
  group.Run(workers, [&](int) {
    // The shared counter gives each part to one worker and starts them in rising order, so a
    // worker waiting for its turn waits on parts already taken.
    for (int part = nextPart++; part < partCount; part = nextPart++) {
      THashTableBig table(16);
      work(part, table, group);
    }
  });
}

}  // namespace lineengine
