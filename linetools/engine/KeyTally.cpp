#include "linetools/engine/KeyTally.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "hashtable/HashTable.h"
#include "hashtable/KeyHash.h"
#include "linetools/core/TextOps.h"
#include "os/PageMemory.h"

namespace lineengine {

namespace {

constexpr std::size_t kCopyChunk = std::size_t{4} << 20;
// Lines between asking for a queued line's slot, its entry, its key bytes and its count: enough
// to cover a fetch from memory.
constexpr std::size_t kAhead = 8;
constexpr std::size_t kQueue = 4 * kAhead;
// Results between asking for an entry and for its bytes, and between those and their reading.
constexpr std::size_t kResultsAhead = 16;

}  // namespace

// Open addressing over entries kept in the order they were made, which is the input's order. A
// slot holds the upper half of the key's hash, which also says where the key's probe starts,
// and the entry's number, so that most misses and every growth leave the entries untouched.
class KeyTally::KeyMap {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct Entry {
    const char* key;
    std::uint32_t size;
    std::uint32_t count;
    std::string_view Key() const { return {key, size}; }
  };

  explicit KeyMap(std::uint64_t expectedKeys = 0) {
    // A table grown to its size re-places every key at each doubling, each a miss.
    int bits = kFirstBits;
    while (bits < kMostFirstBits && (std::uint64_t{1} << bits) * 3 < expectedKeys * 4) ++bits;
    Allocate(bits);
  }

  // Sizes are held in 32 bits, which keeps an entry in 16 bytes: a longer key is refused, as the
  // table refuses it.
  static std::uint32_t SizeOf(std::string_view key) {
    if (key.size() > UINT32_MAX) throw std::length_error("Key too long for the hash table");
    return static_cast<std::uint32_t>(key.size());
  }

  std::size_t Size() const { return size_; }
  Entry& At(std::uint32_t entry) {
    return reinterpret_cast<Entry*>(chunks_[entry >> kChunkBits].Data())[entry & kChunkMask];
  }
  const Entry& At(std::uint32_t entry) const { return const_cast<KeyMap*>(this)->At(entry); }

  void PrefetchSlot(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash >> shift_]); }
  // The first entry a probe for `hash` meets whose slot holds the same half of the hash.
  std::uint32_t Candidate(std::uint64_t hash) const {
    for (std::uint64_t slot = hash >> shift_;; slot = (slot + 1) & mask_) {
      const std::uint64_t held = slots_[slot];
      if (held == 0) return kNone;
      if (((held ^ hash) >> 32) == 0) return static_cast<std::uint32_t>(held) - 1;
    }
  }
  void PrefetchEntry(std::uint32_t entry) const { __builtin_prefetch(&At(entry)); }

  std::uint32_t Find(std::string_view key, std::uint64_t hash) const {
    for (std::uint64_t slot = hash >> shift_;; slot = (slot + 1) & mask_) {
      const std::uint64_t held = slots_[slot];
      if (held == 0) return kNone;
      if (((held ^ hash) >> 32) != 0) continue;
      const auto entry = static_cast<std::uint32_t>(held) - 1;
      const Entry& there = At(entry);
      if (there.size == key.size() && std::memcmp(there.key, key.data(), key.size()) == 0)
        return entry;
    }
  }
  // The key must not be there yet.
  std::uint32_t Add(const char* key, std::uint32_t size, std::uint64_t hash) {
    if ((size_ + 1) * 4 > (mask_ + 1) * 3) {
      // A slot's half of the hash says where its probe starts: it spans at most 2^32 slots.
      if (shift_ == 32) throw std::length_error("too many distinct lines");
      Allocate(64 - shift_ + 1);
    }
    const auto entry = static_cast<std::uint32_t>(size_++);
    if ((entry >> kChunkBits) == chunks_.size()) chunks_.emplace_back(kChunkBytes);
    At(entry) = {key, size, 0};
    Place((hash & ~std::uint64_t{0xFFFFFFFF}) | (std::uint64_t{entry} + 1));
    return entry;
  }
  // Only At() works afterwards.
  void ReleaseSlots() { memory_ = os::PageMemory(); }

 private:
  static constexpr int kFirstBits = 10;
  static constexpr int kMostFirstBits = 26;
  static constexpr int kChunkBits = 17;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
  static constexpr std::size_t kChunkBytes = sizeof(Entry) << kChunkBits;

  void Place(std::uint64_t held) {
    std::uint64_t slot = held >> shift_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    slots_[slot] = held;
  }
  // Lays the slots out anew over 2^bits of them.
  void Allocate(int bits) {
    os::PageMemory old = std::move(memory_);
    const std::uint64_t* held = reinterpret_cast<const std::uint64_t*>(old.Data());
    const std::size_t heldCount = old.Size() / sizeof(std::uint64_t);
    memory_ = os::PageMemory(sizeof(std::uint64_t) << bits);
    slots_ = reinterpret_cast<std::uint64_t*>(memory_.Data());
    shift_ = 64 - bits;
    mask_ = (std::uint64_t{1} << bits) - 1;
    for (std::size_t i = 0; i < heldCount; ++i)
      if (held[i] != 0) Place(held[i]);
  }

  os::PageMemory memory_;
  std::uint64_t* slots_ = nullptr;
  int shift_ = 64;
  std::uint64_t mask_ = 0;
  std::size_t size_ = 0;
  std::vector<os::PageMemory> chunks_;
};

LineShaper::LineShaper(const RunRequest& request)
    : trims_(request.trim || request.kind != RunKind::Uniq),
      lowers_(request.kind == RunKind::SiftWords),
      folds_(request.ignoreCase) {}

ShapedLine LineShaper::Shape(std::string_view line) {
  std::string_view shown = trims_ ? linecore::TrimBytes(line) : line;
  if (lowers_) {
    linecore::LowerAsciiInto(shown, shown_);
    shown = shown_;
  }
  if (!folds_) return {shown, shown};
  linecore::LowerAsciiInto(shown, key_);
  return {shown, key_};
}

// Counts past 2^32 - 1, which only a huge input reaches, are carried here.
struct KeyTally::Carries {
  std::unordered_map<std::uint32_t, std::uint64_t> of;
};

KeyTally::KeyTally(const RunRequest& request, bool listsResults, std::uint64_t expectedKeys)
    : request_(request), listsResults_(listsResults) {
  if (request.kind == RunKind::SiftFile) siftKeys_ = std::make_unique<KeyMap>();
  if (request.deduplicate) {
    counts_ = std::make_unique<KeyMap>(expectedKeys);
    queue_ = std::make_unique<Queued[]>(kQueue);
  }
}

KeyTally::~KeyTally() = default;

std::uint64_t KeyTally::Hash(std::string_view key) {
  return KeyHash(key);
}

std::string_view KeyTally::Keep(std::string_view bytes) {
  if (bytes.size() > copyRoom_) {
    const std::size_t size = std::max(kCopyChunk, bytes.size());
    copies_.push_back(std::make_unique_for_overwrite<char[]>(size));
    copyNext_ = copies_.back().get();
    copyRoom_ = size;
  }
  std::memcpy(copyNext_, bytes.data(), bytes.size());
  const std::string_view kept(copyNext_, bytes.size());
  copyNext_ += bytes.size();
  copyRoom_ -= bytes.size();
  return kept;
}

void KeyTally::AddSiftKey(std::string_view key, std::uint64_t hash) {
  if (siftKeys_->Find(key, hash) == KeyMap::kNone) {
    const std::uint32_t size = KeyMap::SizeOf(key);
    siftKeys_->Add(Keep(key).data(), size, hash);
  }
}

bool KeyTally::Sifted(std::string_view key, std::uint64_t hash) const {
  if (!siftKeys_) return false;
  const bool there = siftKeys_->Find(key, hash) != KeyMap::kNone;
  return there != request_.common;
}

void KeyTally::MarkFirst(std::uint64_t index) {
  const std::uint64_t word = index >> 6;
  if (word >= firsts_.size()) firsts_.resize(std::max<std::size_t>(word + 1, firsts_.size() * 2));
  firsts_[word] |= std::uint64_t{1} << (index & 63);
}

void KeyTally::Count(const TallyLine& line, bool stable) {
  std::uint32_t entry = counts_->Find(line.line.key, line.hash);
  if (entry == KeyMap::kNone) {
    const std::uint32_t size = KeyMap::SizeOf(line.line.key);
    const std::string_view key = stable ? line.line.key : Keep(line.line.key);
    entry = counts_->Add(key.data(), size, line.hash);
    if (request_.ignoreCase)
      shownOf_.push_back(stable ? line.line.shown.data() : Keep(line.line.shown).data());
    MarkFirst(line.index);
    if (listsResults_) firstOf_.push_back(line.first);
  }
  if (++counts_->At(entry).count == 0) {
    if (!carries_) carries_ = std::make_unique<Carries>();
    ++carries_->of[entry];
  }
}

void KeyTally::AddLine(const TallyLine& line, bool stable) {
  if (Sifted(line.line.key, line.hash)) return;
  if (!counts_) {
    MarkFirst(line.index);
    if (listsResults_)
      lines_.push_back({line.first, 1, stable ? line.line.shown : Keep(line.line.shown)});
    return;
  }
  if (!stable) {
    Drain();
    Count(line, false);
    return;
  }
  // Each line waits in the queue while its slot, then its entry, then its key bytes are asked
  // for, so that the misses of many lines overlap instead of following one another.
  const auto at = [this](std::size_t back) -> Queued& {
    return queue_[(queueHead_ + queued_ - 1 - back) % kQueue];
  };
  queue_[(queueHead_ + queued_++) % kQueue] = {line, KeyMap::kNone};
  counts_->PrefetchSlot(line.hash);
  if (queued_ > kAhead) {
    Queued& waiting = at(kAhead);
    waiting.candidate = counts_->Candidate(waiting.line.hash);
    if (waiting.candidate != KeyMap::kNone) counts_->PrefetchEntry(waiting.candidate);
  }
  if (queued_ > 2 * kAhead) {
    const Queued& waiting = at(2 * kAhead);
    if (waiting.candidate != KeyMap::kNone) __builtin_prefetch(counts_->At(waiting.candidate).key);
  }
  if (queued_ == 3 * kAhead) {
    Count(queue_[queueHead_].line, true);
    queueHead_ = (queueHead_ + 1) % kQueue;
    --queued_;
  }
}

void KeyTally::Drain() {
  for (; queued_ > 0; --queued_) {
    Count(queue_[queueHead_].line, true);
    queueHead_ = (queueHead_ + 1) % kQueue;
  }
}

bool KeyTally::Wanted(std::uint64_t count) const {
  switch (request_.occurrences) {
    case Occurrences::Repeated:
      return count > 1;
    case Occurrences::Once:
      return count == 1;
    default:
      return true;
  }
}

std::uint64_t KeyTally::CountOf(std::uint32_t entry) const {
  const std::uint64_t count = counts_->At(entry).count;
  if (!carries_) return count;
  const auto carried = carries_->of.find(entry);
  return carried == carries_->of.end() ? count : count + (carried->second << 32);
}

std::string_view KeyTally::ShownOf(std::uint32_t entry) const {
  const KeyMap::Entry& held = counts_->At(entry);
  return shownOf_.empty() ? held.Key() : std::string_view(shownOf_[entry], held.size);
}

// What the sort of the result reads: the bytes each entry writes.
struct KeyTally::ShownBytes {
  const KeyTally& tally;
  std::string_view Bytes(std::uint32_t entry) const { return tally.ShownOf(entry); }
  void AskForPlace(std::uint32_t entry) const { tally.counts_->PrefetchEntry(entry); }
  void AskForBytes(std::uint32_t entry, std::size_t from) const {
    const std::string_view bytes = Bytes(entry);
    __builtin_prefetch(bytes.data() + std::min(from, bytes.size()));
  }
};

void KeyTally::Finish() {
  siftKeys_.reset();
  if (!counts_) return;
  Drain();
  counts_->ReleaseSlots();
  const auto entries = static_cast<std::uint32_t>(counts_->Size());
  const auto forEachWanted = [this, entries](const auto& visit) {
    for (std::uint32_t entry = 0; entry < entries; ++entry)
      if (Wanted(CountOf(entry))) visit(entry);
  };
  // The wanted entries in the order they were made, each as make(entry) gives it.
  const auto listWanted = [this, &forEachWanted](const auto& make) {
    std::size_t wanted = 0;
    forEachWanted([&wanted](std::uint32_t) { ++wanted; });
    order_ = os::PageArray<PrefixItem>(wanted);
    std::size_t at = 0;
    forEachWanted([&](std::uint32_t entry) { order_[at++] = make(entry); });
  };
  const Order order = request_.order;
  if (order == Order::Input) {
    if (listsResults_) listWanted([](std::uint32_t entry) { return PrefixItem{0, 0, entry}; });
    return;
  }
  if (order == Order::Sorted) {
    // By the bytes written.
    SortKeysByPrefix(forEachWanted, ShownBytes{*this}, order_);
    // The numbers are spent: they take each result's bytes written, and its count in place of
    // its entry when no count was carried and no first is asked for, so that writing reads them
    // from here instead of from its entry, which lies anywhere.
    countsInOrder_ = !listsResults_ && !carries_;
    for (std::size_t i = 0; i < order_.Size(); ++i) {
      if (i + 2 * kResultsAhead < order_.Size())
        counts_->PrefetchEntry(order_[i + 2 * kResultsAhead].key);
      PrefixItem& item = order_[i];
      const KeyMap::Entry& entry = counts_->At(item.key);
      item.rank =
          reinterpret_cast<std::uintptr_t>(shownOf_.empty() ? entry.key : shownOf_[item.key]);
      item.next = entry.size;
      if (countsInOrder_) item.key = entry.count;
    }
    return;
  }
  // Bucket order: by the big table's bucket, then the key's bytes.
  listWanted([this](std::uint32_t entry) {
    const std::string_view key = counts_->At(entry).Key();
    const auto bucket = static_cast<std::uint64_t>(THashTableBig::BucketOf(key));
    return PrefixItem{(bucket << 32) | (PrefixOf(key) >> 32),
                      static_cast<std::uint32_t>(PrefixOf(key, 4) >> 32), entry};
  });
  std::sort(order_.begin(), order_.end(), [this](const PrefixItem& a, const PrefixItem& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.next != b.next) return a.next < b.next;
    return counts_->At(a.key).Key() < counts_->At(b.key).Key();
  });
}

std::size_t KeyTally::ResultCount() const {
  return counts_ ? order_.Size() : lines_.size();
}

TallyResult KeyTally::Result(std::size_t i) const {
  if (!counts_) return lines_[i];
  const PrefixItem& item = order_[i];
  if (countsInOrder_) {
    TallyResult result{0, item.key, {reinterpret_cast<const char*>(item.rank), item.next}};
    RankByShown(result);
    return result;
  }
  const std::uint64_t first = listsResults_ ? firstOf_[item.key] : 0;
  const bool counted = request_.count || listsResults_;
  const std::uint64_t count = counted ? CountOf(item.key) : 0;
  if (request_.order != Order::Sorted) return {first, count, ShownOf(item.key)};
  TallyResult result{first, count, {reinterpret_cast<const char*>(item.rank), item.next}};
  RankByShown(result);
  return result;
}

void KeyTally::PrefetchResult(std::size_t i) const {
  if (!counts_) return;
  if (request_.order == Order::Sorted) {
    if (i + kResultsAhead >= order_.Size()) return;
    const PrefixItem& item = order_[i + kResultsAhead];
    __builtin_prefetch(reinterpret_cast<const char*>(item.rank));
    if (!countsInOrder_ && (request_.count || listsResults_)) counts_->PrefetchEntry(item.key);
    return;
  }
  if (i + 2 * kResultsAhead < order_.Size())
    counts_->PrefetchEntry(order_[i + 2 * kResultsAhead].key);
  if (i + kResultsAhead < order_.Size())
    __builtin_prefetch(ShownOf(order_[i + kResultsAhead].key).data());
}

std::uint64_t KeyTally::Distinct() const {
  return counts_ ? counts_->Size() : 0;
}

bool KeyTally::WrittenLines::Written(std::uint64_t& count) {
  if (!tally_.counts_) {
    ++held_;
    count = 1;
    return true;
  }
  // Every first is written and no count shown: the entries, as large as the text's distinct
  // keys, are left unread.
  if (!tally_.request_.count && tally_.request_.occurrences == Occurrences::Any) {
    ++held_;
    count = 0;
    return true;
  }
  count = tally_.CountOf(static_cast<std::uint32_t>(held_++));
  return tally_.Wanted(count);
}

void KeyTally::WrittenLines::Skip(std::uint64_t from, std::uint64_t to) {
  const std::vector<std::uint64_t>& bits = tally_.firsts_;
  to = std::min<std::uint64_t>(to, bits.size() * 64);
  while (from < to) {
    const std::uint64_t word = from >> 6;
    const unsigned shift = from & 63;
    const std::uint64_t span = std::min<std::uint64_t>(64 - shift, to - from);
    std::uint64_t held = bits[word] >> shift;
    if (span < 64) held &= (std::uint64_t{1} << span) - 1;
    held_ += static_cast<std::uint64_t>(__builtin_popcountll(held));
    from += span;
  }
}

}  // namespace lineengine
