#include "linetools/engine/SpreadDistinct.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "hashtable/HashTable.h"
#include "hashtable/KeyOrder.h"
#include "hashtable/PaddedBucket.h"
#include "hashtable/Prefetch.h"
#include "linetools/core/LineList.h"
#include "linetools/core/PaddedBytes.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/WorkerGroup.h"
#include "os/FileError.h"
#include "os/PageMemory.h"

namespace lineengine {

namespace {

using hashtable_detail::Prefetch;
using hashtable_detail::PrefetchForWrite;

// Ranges of 1,024 buckets: a range of e-mail addresses holds a few thousand keys, whose set and
// bytes a core's cache holds while it is sorted, and a block holds enough of its lines for the
// fetches of its slots to be asked for well ahead.
constexpr int kRangeBits = 10;
constexpr std::size_t kRanges = std::size_t{1} << kRangeBits;
constexpr std::size_t kBucketsPerRange = THashTable::MaxBucketCount >> kRangeBits;
// Ranges written in one turn: enough lines for a turn to cost far more than taking it.
constexpr std::size_t kRangesPerTurn = 4;
// The keys' store is handed to the ranges in pieces this large; a key of more than a quarter of
// a piece gets a place of its own.
constexpr std::size_t kPiece = std::size_t{16} << 10;
// Lines between asking for a slot of a set and reading it: enough to cover a fetch from memory.
constexpr std::size_t kAhead = 8;
// Slots looked at for a key's copy before it is added.
constexpr std::size_t kLookedAhead = 4;
// A set's slot holds the top bits of a key's hash, which also place it in the set, over its
// place in the store plus one: zero is a free slot.
constexpr int kPlaceBits = 40;
constexpr int kTagBits = 64 - kPlaceBits;
constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kPlaceBits) - 1;
// The most text a run may take, so that its store's places fit them.
constexpr std::uint64_t kLargestText = std::uint64_t{1} << (kPlaceBits - 2);
// Sets grow past three quarters full, from at least this many slots.
constexpr std::size_t kFirstSlots = 16;
// Sets start with a slot for each this many bytes of the file: a list of e-mail addresses of which
// half are distinct then fills its sets without growing them, while a file of copies wastes
// little.
constexpr std::uint64_t kBytesPerFirstSlot = 32;
// A compressed file's text is guessed at this many times its size, only to size the first sets.
constexpr std::uint64_t kTextPerCompressedByte = 4;
// The program, the workers' blocks and their lines, the sets' first slots and the output.
constexpr std::uint64_t kFixedBytes = std::uint64_t{48} << 20;

// Thrown where the distinct keys of a text whose size was not known pass the memory limit.
struct PastTheLimit {};

std::uint64_t Word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// A hash of all of a non-empty line's bytes, read in whole words: a line shorter than a word is
// read with the bytes after it, which the block holds, and masked.
std::uint64_t LineHash(std::string_view line) {
  constexpr std::uint64_t kFirst = 0x9E3779B97F4A7C15ull;
  constexpr std::uint64_t kSecond = 0xD6E8FEB86659FD93ull;
  const char* bytes = line.data();
  const std::size_t size = line.size();
  std::uint64_t hash = kFirst ^ size;
  std::uint64_t low;
  std::uint64_t high = 0;
  if (size <= 8) {
    low = Word(bytes) & (~std::uint64_t{0} >> (64 - 8 * size));
  } else if (size <= 16) {
    low = Word(bytes);
    high = Word(bytes + size - 8);
  } else {
    const char* const end = bytes + size;
    for (; end - bytes > 16; bytes += 16)
      hash = Fold(Word(bytes) ^ kFirst ^ hash, Word(bytes + 8) ^ kSecond);
    low = Word(end - 16);
    high = Word(end - 8);
  }
  return Fold(Fold(low ^ kFirst ^ hash, high ^ kSecond), kSecond ^ size);
}

// A line of the block being added.
struct BlockLine {
  const char* data;
  std::uint32_t size;
  std::uint32_t bucket;
  std::uint64_t hash;
};

// The distinct keys of all ranges, each its bucket in its range (two bytes), its length (seven
// bits a byte, low first) and its bytes.
class KeyStore {
 public:
  // Reads of whole 16-byte groups may run past the last key.
  explicit KeyStore(std::size_t bytes) : memory_(bytes + kSlack) {}

  // Where a piece of `bytes` starts.
  std::size_t Take(std::size_t bytes) {
    const std::size_t at = used_.fetch_add(bytes, std::memory_order_relaxed);
    if (at + bytes + kSlack > memory_.Size()) throw PastTheLimit();
    return at;
  }
  std::size_t Used() const { return used_.load(std::memory_order_relaxed); }
  // Its bucket, its length and a byte; the length of no key starts with a zero byte.
  static constexpr std::ptrdiff_t kLeastEntry = 4;
  static std::size_t EntrySize(std::size_t size) {
    std::size_t head = 3;
    for (std::size_t rest = size >> 7; rest != 0; rest >>= 7) ++head;
    return head + size;
  }
  void Put(std::size_t at, std::uint32_t bucket, std::string_view key) {
    std::memcpy(PutHead(at, bucket, key.size()), key.data(), key.size());
  }
  // The same from a key that may be read 15 bytes past its end, zeroing up to 15 bytes past the
  // entry's, which the caller holds.
  void PutPadded(std::size_t at, std::uint32_t bucket, std::string_view key) {
    linecore::CopyPaddedBytes(PutHead(at, bucket, key.size()), key.data(), key.size());
  }
  const char* At(std::size_t at) const { return memory_.Data() + at; }
  static std::uint32_t BucketAt(const char* entry) {
    return static_cast<unsigned char>(entry[0]) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(entry[1])) << 8;
  }
  // Whether the entry holds `key`, which may be read 15 bytes past its end.
  static bool Holds(const char* entry, std::string_view key) {
    if (key.size() < 0x80)
      return static_cast<unsigned char>(entry[2]) == key.size() &&
             linecore::SamePaddedBytes(entry + 3, key.data(), key.size());
    return KeyAt(entry) == key;
  }
  static std::string_view KeyAt(const char* entry) {
    entry += 2;
    std::size_t size = 0;
    int shift = 0;
    auto byte = static_cast<unsigned char>(*entry++);
    for (; byte & 0x80; byte = static_cast<unsigned char>(*entry++), shift += 7)
      size |= static_cast<std::size_t>(byte & 0x7F) << shift;
    size |= static_cast<std::size_t>(byte) << shift;
    return {entry, size};
  }

 private:
  // Where the key's bytes go.
  char* PutHead(std::size_t at, std::uint32_t bucket, std::size_t size) {
    char* to = memory_.Data() + at;
    *to++ = static_cast<char>(bucket);
    *to++ = static_cast<char>(bucket >> 8);
    for (; size >= 0x80; size >>= 7) *to++ = static_cast<char>(size | 0x80);
    *to++ = static_cast<char>(size);
    return to;
  }

  static constexpr std::size_t kSlack = 64;
  os::PageMemory memory_;
  std::atomic<std::size_t> used_{0};
};

// The ranges' first sets, side by side in pages taken only as touched, which are zero already.
class FirstSlots {
 public:
  explicit FirstSlots(std::size_t perRange)
      : perRange_(perRange), memory_(kRanges * perRange * sizeof(std::uint64_t)) {}
  std::size_t PerRange() const { return perRange_; }
  std::uint64_t* Of(std::size_t range) const {
    return reinterpret_cast<std::uint64_t*>(memory_.Data()) + range * perRange_;
  }
  // Once a range's set has grown past them.
  void GiveBack(const std::uint64_t* slots) {
    memory_.Discard(static_cast<std::size_t>(reinterpret_cast<const char*>(slots) - memory_.Data()),
                    perRange_ * sizeof(std::uint64_t));
  }

 private:
  const std::size_t perRange_;
  os::PageMemory memory_;
};

// One range's distinct keys: a set by hash of places in the store, in the range's first slots
// until it grows past them.
struct Range {
  std::mutex lock;
  std::uint64_t* slots = nullptr;
  std::size_t size = 0;
  std::vector<std::uint64_t> grown;
  std::size_t count = 0;
  // Where the range's pieces of the store start, and the rest of the last one. A piece's keys
  // end at its end or at a key of no bytes: what a piece leaves unused stays zero.
  std::vector<std::size_t> pieces;
  std::size_t piece = 0;
  std::size_t room = 0;
  // Keys too large for a piece.
  std::vector<std::size_t> alone;
};

std::size_t SlotOf(std::uint64_t tag, std::size_t slots) {
  return static_cast<std::size_t>((tag * slots) >> kTagBits);
}

void Grow(Range& range, FirstSlots& firstSlots, std::atomic<std::size_t>& slotsHeld) {
  const std::size_t size = 2 * range.size;
  slotsHeld.fetch_add(size - range.size, std::memory_order_relaxed);
  std::vector<std::uint64_t> slots(size);
  for (std::size_t i = 0; i < range.size; ++i) {
    const std::uint64_t slot = range.slots[i];
    if (slot == 0) continue;
    std::size_t at = SlotOf(slot >> kPlaceBits, size);
    while (slots[at] != 0) at = (at + 1) & (size - 1);
    slots[at] = slot;
  }
  if (range.grown.empty()) firstSlots.GiveBack(range.slots);
  range.grown.swap(slots);
  range.slots = range.grown.data();
  range.size = size;
}

std::size_t Place(Range& range, KeyStore& store, std::uint32_t bucket, std::string_view key) {
  const std::size_t bytes = KeyStore::EntrySize(key.size());
  std::size_t at;
  if (bytes > kPiece / 4) {
    at = store.Take(bytes);
    range.alone.push_back(at);
  } else {
    // Copied in 16-byte groups, the last one's tail zeroed inside the piece.
    if (bytes + 15 > range.room) {
      range.piece = store.Take(kPiece);
      range.room = kPiece;
      range.pieces.push_back(range.piece);
    }
    at = range.piece;
    range.piece += bytes;
    range.room -= bytes;
    PrefetchForWrite(store.At(range.piece + 64));
    store.PutPadded(at, bucket, key);
    return at;
  }
  store.Put(at, bucket, key);
  return at;
}

// Adds lines of one range that the store does not hold yet; the range's lock is held. A line's
// slot is asked for two steps ahead, and the key its slot points to one step ahead.
void AddToRange(Range& range, std::size_t r, KeyStore& store, FirstSlots& firstSlots,
                std::atomic<std::size_t>& slotsHeld, const BlockLine* lines, std::size_t n) {
  const auto home = [&](std::size_t i) { return SlotOf(lines[i].hash >> kPlaceBits, range.size); };
  if (range.size == 0) {
    range.slots = firstSlots.Of(r);
    range.size = firstSlots.PerRange();
    slotsHeld.fetch_add(range.size, std::memory_order_relaxed);
  }
  // New keys are written after the range's last: its line is asked for before the first.
  if (range.room > 0) PrefetchForWrite(store.At(range.piece));
  for (std::size_t i = 0; i < std::min(n, 2 * kAhead); ++i) Prefetch(&range.slots[home(i)]);
  for (std::size_t i = 0; i < n; ++i) {
    if ((range.count + 1) * 4 > range.size * 3) Grow(range, firstSlots, slotsHeld);
    const std::size_t size = range.size;
    if (i + 2 * kAhead < n) Prefetch(&range.slots[home(i + 2 * kAhead)]);
    if (i + kAhead < n) {
      // Copies of a key are mostly within a few slots of where its tag places it.
      const std::uint64_t tag = lines[i + kAhead].hash >> kPlaceBits;
      for (std::size_t at = home(i + kAhead), left = kLookedAhead; left > 0;
           at = (at + 1) & (size - 1), --left) {
        const std::uint64_t slot = range.slots[at];
        if (slot == 0) break;
        if ((slot >> kPlaceBits) == tag) {
          Prefetch(store.At((slot & kPlaceMask) - 1));
          break;
        }
      }
      // A line is compared and copied in 16-byte groups, which often reach into a second
      // cache line.
      Prefetch(lines[i + kAhead].data);
      Prefetch(lines[i + kAhead].data + lines[i + kAhead].size);
    }
    const BlockLine& line = lines[i];
    const std::string_view key(line.data, line.size);
    const std::uint64_t tag = line.hash >> kPlaceBits;
    for (std::size_t at = SlotOf(tag, size);; at = (at + 1) & (size - 1)) {
      const std::uint64_t slot = range.slots[at];
      if (slot == 0) {
        range.slots[at] =
            tag << kPlaceBits | (Place(range, store, line.bucket % kBucketsPerRange, key) + 1);
        ++range.count;
        break;
      }
      if ((slot >> kPlaceBits) == tag && KeyStore::Holds(store.At((slot & kPlaceMask) - 1), key))
        break;
    }
  }
}

// Hands out the file's text in blocks of whole lines, one worker at a time, each into the
// worker's own buffer. A plain file is read where each block lies; a compressed one is decompressed
// by the worker whose turn it is, and the start of a line cut at a block's end is kept for the
// next block.
class SharedReader {
 public:
  struct Block {
    std::string_view text;
    // The bytes of the file it took, for progress.
    std::uint64_t fileBytes;
  };

  SharedReader(const InputFile& input, std::size_t blockBytes, const StopFlag* stop)
      : input_(input),
        blockBytes_(blockBytes),
        stream_(input.Compressed() ? OpenText(input.Descriptor(), input.Name(), stop) : nullptr) {}

  // The next block; empty once the text is over.
  Block Next(os::PageMemory& buffer) {
    const std::lock_guard hold(lock_);
    std::size_t have = cut_.size();
    if (have > 0) {
      Fit(buffer, 0, have);
      std::memcpy(buffer.Data(), cut_.data(), have);
      cut_.clear();
    }
    while (true) {
      const std::uint64_t left = stream_ ? UINT64_MAX : input_.Size() - next_ - have;
      if (over_ || left == 0) {
        over_ = true;
        break;
      }
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(blockBytes_, have)));
      Fit(buffer, have, want);
      const std::size_t got = Read(buffer.Data() + have, want, next_ + have);
      if (got == 0) {
        over_ = true;
        break;
      }
      const char* nul = static_cast<const char*>(std::memchr(buffer.Data() + have, '\0', got));
      if (nul != nullptr) {
        have = static_cast<std::size_t>(nul - buffer.Data());
        nul_ = next_ + have;
        over_ = true;
        break;
      }
      have += got;
      // A block ends after its last break; a CR LF cut in two leaves an empty line, which no
      // run keeps.
      for (std::size_t end = have; end > 0; --end) {
        const char byte = buffer.Data()[end - 1];
        if (byte == '\n' || byte == '\r') {
          if (stream_) cut_.assign(buffer.Data() + end, have - end);
          next_ += end;
          return {{buffer.Data(), end}, FileBytesTaken(end)};
        }
      }
    }
    next_ += have;
    return {{buffer.Data(), have}, FileBytesTaken(have)};
  }
  // Where a NUL byte ended the text, once the text is over.
  std::optional<std::uint64_t> EndingNul() const { return nul_; }

 private:
  // Blocks are read in 32-byte groups, and a line's bucket is worked out from the 32 bytes from
  // its start.
  static constexpr std::size_t kSlack = 32;

  // Room for `want` bytes after the `have` held.
  static void Fit(os::PageMemory& buffer, std::size_t have, std::size_t want) {
    if (buffer.Size() >= linecore::LineList::PaddedSize(have + want + 1) + kSlack) return;
    os::PageMemory larger(linecore::LineList::PaddedSize(2 * (have + want) + 1) + kSlack);
    if (have > 0) std::memcpy(larger.Data(), buffer.Data(), have);
    buffer = std::move(larger);
  }
  // Up to `want` bytes of the text from `at`; a stream is read until they are all there or it is
  // over. 0 at the end.
  std::size_t Read(char* to, std::size_t want, std::uint64_t at) {
    if (!stream_) {
      for (;;) {
        const ssize_t got = pread(input_.Descriptor(), to, want, static_cast<off_t>(at));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw os::FileError::CannotRead(input_.Name(), errno);
      }
    }
    std::size_t got = 0;
    try {
      while (got < want) {
        const std::size_t more = stream_->Read(to + got, want - got);
        if (more == 0) break;
        got += more;
      }
    } catch (...) {
      // A damaged stream is not read on by the workers after this one.
      over_ = true;
      throw;
    }
    return got;
  }
  std::uint64_t FileBytesTaken(std::size_t textBytes) {
    if (!stream_) return textBytes;
    // The decoders read the descriptor in order, so its offset says how far they have come.
    const off_t offset = lseek(input_.Descriptor(), 0, SEEK_CUR);
    const std::uint64_t now =
        std::max(fileRead_, static_cast<std::uint64_t>(std::max<off_t>(offset, 0)));
    return now - std::exchange(fileRead_, now);
  }

  const InputFile& input_;
  const std::size_t blockBytes_;
  const std::unique_ptr<ByteSource> stream_;
  std::mutex lock_;
  std::uint64_t next_ = 0;
  bool over_ = false;
  std::optional<std::uint64_t> nul_;
  std::string cut_;
  std::uint64_t fileRead_ = 0;
};

// One worker's share of the reading: its blocks' lines, grouped by range, go to the ranges'
// sets. A range another worker holds is come back to after the others.
class BlockAdder {
 public:
  BlockAdder(std::vector<Range>& ranges, KeyStore& store, FirstSlots& firstSlots,
             std::atomic<std::size_t>& slotsHeld, std::size_t firstRange)
      : ranges_(ranges),
        store_(store),
        firstSlots_(firstSlots),
        slotsHeld_(slotsHeld),
        firstRange_(firstRange) {}

  // Returns the number of lines.
  std::size_t Add(std::string_view block) {
    FitLines(block.size());
    BlockLine* const lines = Lines();
    std::size_t added = 0;
    const std::size_t count = ForEachLineIn(block, [&](std::string_view line) {
      if (line.empty()) return;
      if (line.size() > UINT32_MAX) throw std::length_error("Key too long for the hash table");
      lines[added++] = {line.data(), static_cast<std::uint32_t>(line.size()),
                        static_cast<std::uint32_t>(PaddedBucketOf(line)), LineHash(line)};
    });
    std::fill(starts_.begin(), starts_.end(), 0);
    for (std::size_t i = 0; i < added; ++i) ++starts_[RangeOf(lines[i]) + 1];
    for (std::size_t r = 1; r <= kRanges; ++r) starts_[r] += starts_[r - 1];
    {
      BlockLine* const byRange = ByRange();
      std::vector<std::uint32_t>& next = next_;
      next.assign(starts_.begin(), starts_.end() - 1);
      for (std::size_t i = 0; i < added; ++i) byRange[next[RangeOf(lines[i])]++] = lines[i];
    }
    busy_.clear();
    for (std::size_t i = 0; i < kRanges; ++i) {
      const std::size_t r = (firstRange_ + i) & (kRanges - 1);
      if (starts_[r] == starts_[r + 1]) continue;
      std::unique_lock hold(ranges_[r].lock, std::try_to_lock);
      if (!hold.owns_lock()) {
        busy_.push_back(r);
        continue;
      }
      AddRange(r);
    }
    for (const std::size_t r : busy_) {
      const std::lock_guard hold(ranges_[r].lock);
      AddRange(r);
    }
    return count;
  }

 private:
  static std::size_t RangeOf(const BlockLine& line) { return line.bucket / kBucketsPerRange; }
  // Room for the lines of a block of `bytes`, each of at least a byte and its break: taken in
  // pages rather than grown, as every page grown into was a fault and a copy.
  void FitLines(std::size_t bytes) {
    const std::size_t most = bytes / 2 + 1;
    if (most <= mostLines_) return;
    lineMemory_ = os::PageMemory(2 * most * sizeof(BlockLine));
    mostLines_ = most;
  }
  BlockLine* Lines() const { return reinterpret_cast<BlockLine*>(lineMemory_.Data()); }
  BlockLine* ByRange() const { return Lines() + mostLines_; }
  void AddRange(std::size_t r) {
    AddToRange(ranges_[r], r, store_, firstSlots_, slotsHeld_, ByRange() + starts_[r],
               starts_[r + 1] - starts_[r]);
  }

  std::vector<Range>& ranges_;
  KeyStore& store_;
  FirstSlots& firstSlots_;
  std::atomic<std::size_t>& slotsHeld_;
  const std::size_t firstRange_;
  // A block's lines in the order of the block, then grouped by range.
  os::PageMemory lineMemory_;
  std::size_t mostLines_ = 0;
  std::vector<std::uint32_t> starts_ = std::vector<std::uint32_t>(kRanges + 1);
  std::vector<std::uint32_t> next_;
  std::vector<std::size_t> busy_;
};

// A key in the sort of its bucket: its first eight bytes as a number that compares as they do
// (no key holds a zero byte), and the key.
struct OrderedKey {
  std::uint64_t head;
  std::string_view key;
};

std::uint64_t HeadOf(std::string_view key) {
  unsigned char head[8] = {};
  std::memcpy(head, key.data(), std::min<std::size_t>(key.size(), 8));
  std::uint64_t value;
  std::memcpy(&value, head, 8);
  return __builtin_bswap64(value);
}

bool Before(const OrderedKey& a, const OrderedKey& b) {
  if (a.head != b.head) return a.head < b.head;
  return hashtable_detail::CompareKeys(a.key, b.key) < 0;
}

// Copies `size` bytes in whole 16-byte groups: `from` may be read, and `to` written, up to 15
// bytes past them.
inline void CopyInGroups(char* to, const char* from, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 16) std::memcpy(to + i, from + i, 16);
}

// A turn's lines, formatted for the output: ranges' keys in the table's order.
class RangeWriter {
 public:
  explicit RangeWriter(std::string_view lineEnd) : lineEnd_(lineEnd) {
    std::memcpy(paddedEnd_, lineEnd.data(), std::min(lineEnd.size(), sizeof paddedEnd_));
  }

  // Adds one range's keys and lets go of them.
  void Add(Range& range, const KeyStore& store) {
    keys_.clear();
    buckets_.clear();
    std::size_t bytes = 0;
    // The keys are read in the order they were stored, which the cache fetches ahead.
    const auto gather = [&](const char* entry) {
      const std::string_view key = KeyStore::KeyAt(entry);
      keys_.push_back({HeadOf(key), key});
      buckets_.push_back(static_cast<std::uint16_t>(KeyStore::BucketAt(entry)));
      bytes += key.size();
      return key.data() + key.size();
    };
    for (const std::size_t piece : range.pieces) {
      const char* entry = store.At(piece);
      const char* const end = entry + kPiece;
      while (end - entry >= KeyStore::kLeastEntry && entry[2] != 0) entry = gather(entry);
    }
    for (const std::size_t at : range.alone) gather(store.At(at));
    std::fill(starts_.begin(), starts_.end(), 0);
    for (const std::uint16_t bucket : buckets_) ++starts_[bucket + 1u];
    for (std::size_t b = 1; b <= kBucketsPerRange; ++b) starts_[b] += starts_[b - 1];
    sorted_.resize(keys_.size());
    next_.assign(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < keys_.size(); ++i) sorted_[next_[buckets_[i]]++] = keys_[i];
    Reserve(bytes + keys_.size() * lineEnd_.size());
    for (std::size_t b = 0; b < kBucketsPerRange; ++b) {
      OrderedKey* const first = sorted_.data() + starts_[b];
      OrderedKey* const last = sorted_.data() + starts_[b + 1];
      // Most buckets hold a handful of keys, which an insertion sort orders fastest.
      if (last - first > 32) {
        std::sort(first, last, Before);
      } else {
        for (OrderedKey* at = first + 1; at < last; ++at) {
          const OrderedKey key = *at;
          OrderedKey* to = at;
          for (; to > first && Before(key, to[-1]); --to) *to = to[-1];
          *to = key;
        }
      }
      for (OrderedKey* at = first; at < last; ++at) Append(at->key);
    }
    std::vector<std::uint64_t>().swap(range.grown);
    std::vector<std::size_t>().swap(range.pieces);
    std::vector<std::size_t>().swap(range.alone);
  }

  // Writes the lines and empties the buffer.
  void MoveTo(LineOutput& output) {
    output.WriteEndedLines(std::string_view(text_.get(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kSlack = 32;

  void Reserve(std::size_t more) {
    if (used_ + more + kSlack <= capacity_) return;
    const std::size_t capacity = 2 * (used_ + more) + kSlack;
    auto text = std::make_unique_for_overwrite<char[]>(capacity);
    if (used_ > 0) std::memcpy(text.get(), text_.get(), used_);
    text_ = std::move(text);
    capacity_ = capacity;
  }
  void Append(std::string_view key) {
    char* to = text_.get() + used_;
    CopyInGroups(to, key.data(), key.size());
    if (lineEnd_.size() <= sizeof paddedEnd_) {
      CopyInGroups(to + key.size(), paddedEnd_, lineEnd_.size());
    } else {
      std::memcpy(to + key.size(), lineEnd_.data(), lineEnd_.size());
    }
    used_ += key.size() + lineEnd_.size();
  }

  const std::string_view lineEnd_;
  char paddedEnd_[16] = {};
  std::unique_ptr<char[]> text_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::vector<OrderedKey> keys_;
  std::vector<std::uint16_t> buckets_;
  std::vector<OrderedKey> sorted_;
  std::vector<std::uint32_t> starts_ = std::vector<std::uint32_t>(kBucketsPerRange + 1);
  std::vector<std::uint32_t> next_;
};

}  // namespace

std::uint64_t MemoryNeededSpread(std::uint64_t bytes, std::uint64_t lines) {
  // The store's places are counted in kPlaceBits bits.
  if (bytes >= kLargestText) return UINT64_MAX;
  // Each key stored with its bucket and length, and up to the slots of a set just grown.
  constexpr std::uint64_t kBytesPerLine = 3 + 3 * sizeof(std::uint64_t);
  return bytes + lines * kBytesPerLine + bytes / kBytesPerFirstSlot * sizeof(std::uint64_t) +
         kFixedBytes;
}

bool WriteDistinctLinesSpread(const InputFile& input, int workers, std::size_t blockBytes,
                              const RunSettings& settings, LineOutput& output) {
  const bool measured = input.Compressed();
  // The store never holds more than twice a plain text, plus what the ranges leave of their last
  // pieces and of pieces too small for their next key; a compressed text's keys get what the
  // limit leaves them. Its pages are taken only as touched.
  const std::uint64_t storeBytes =
      measured ? std::min(settings.memoryLimit, kLargestText) : 3 * input.Size();
  const std::uint64_t textGuess = measured ? kTextPerCompressedByte * input.Size() : input.Size();
  KeyStore store(static_cast<std::size_t>(storeBytes) + (kRanges + 1) * kPiece);
  std::vector<Range> ranges(kRanges);
  std::atomic<std::size_t> slotsHeld{0};
  FirstSlots firstSlots(std::bit_ceil(std::max<std::size_t>(
      kFirstSlots, static_cast<std::size_t>(textGuess / kBytesPerFirstSlot / kRanges))));
  const auto keysPastTheLimit = [&] {
    return store.Used() + slotsHeld.load(std::memory_order_relaxed) * sizeof(std::uint64_t) +
               kFixedBytes >
           settings.memoryLimit;
  };
  SharedReader reader(input, blockBytes, settings.stop);
  WorkerGroup reading;
  try {
    reading.Run(workers, [&](int worker) {
      os::PageMemory buffer;
      BlockAdder adder(
          ranges, store, firstSlots, slotsHeld,
          kRanges * static_cast<std::size_t>(worker) / static_cast<std::size_t>(workers));
      for (SharedReader::Block block = reader.Next(buffer); !block.text.empty();
           block = reader.Next(buffer)) {
        WarnOfLongLines(block.text, false, input.Name(), settings);
        const std::size_t lines = adder.Add(block.text);
        if (measured && keysPastTheLimit()) throw PastTheLimit();
        settings.CheckStop();
        reading.ThrowIfGivenUp();
        settings.Advance(block.fileBytes, lines);
      }
    });
  } catch (const PastTheLimit&) {
    return false;
  }
  if (const auto nul = reader.EndingNul())
    settings.WarnOfNul(input.Name(), *nul, input.BytesFrom(*nul));

  std::atomic<std::size_t> nextTurn{0};
  WorkerGroup writing;
  writing.Run(workers, [&](int) {
    RangeWriter writer(output.LineEnd());
    for (std::size_t turn = nextTurn++; turn < kRanges / kRangesPerTurn; turn = nextTurn++) {
      for (std::size_t r = turn * kRangesPerTurn; r < (turn + 1) * kRangesPerTurn; ++r)
        writer.Add(ranges[r], store);
      settings.CheckStop();
      writing.WaitForTurn(static_cast<int>(turn));
      writer.MoveTo(output);
      writing.FinishTurn();
    }
  });
  return true;
}

}  // namespace lineengine
