#include "linetools/engine/KeyTally.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "hashtable/HashTable.h"
#include "hashtable/KeyHash.h"
#include "linetools/core/TextOps.h"

namespace lineengine {

namespace {

constexpr std::size_t kCopyChunk = std::size_t{4} << 20;

// Slots and entries keep 32 bits of the whole-key hash.
std::uint64_t HashBytes(std::string_view bytes) {
  return KeyHash(bytes) >> 32;
}

}  // namespace

// Open addressing over entries kept in the order they were made, which is the input's order.
// A slot holds an entry's number and its hash, so that most misses never touch the entry.
class KeyTally::KeyMap {
 public:
  struct Entry {
    const char* key;
    const char* shown;
    std::uint32_t size;
    std::uint32_t hash;
    std::uint64_t first;
    std::uint64_t count;
    std::string_view Key() const { return {key, size}; }
    std::string_view Shown() const { return {shown, size}; }
  };

  KeyMap() : slots_(kFirstSlots, 0) {}

  void Prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  Entry* Find(std::string_view key, std::uint64_t hash) {
    const std::uint64_t tag = hash << 32;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint64_t held = slots_[slot];
      if (held == 0) return nullptr;
      if ((held & ~std::uint64_t{0xFFFFFFFF}) != tag) continue;
      Entry& entry = entries_[(held & 0xFFFFFFFF) - 1];
      if (entry.Key() == key) return &entry;
    }
  }
  const Entry* Find(std::string_view key, std::uint64_t hash) const {
    return const_cast<KeyMap*>(this)->Find(key, hash);
  }
  // The key must not be there yet; `shown` has the key's length.
  Entry& Add(std::string_view key, const char* shown, std::uint64_t hash, std::uint64_t first) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    entries_.push_back({key.data(), shown, static_cast<std::uint32_t>(key.size()),
                        static_cast<std::uint32_t>(hash), first, 0});
    Place(static_cast<std::uint32_t>(hash), entries_.size());
    return entries_.back();
  }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  static constexpr std::size_t kFirstSlots = 1024;

  void Place(std::uint32_t hash, std::size_t number) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = (std::uint64_t{hash} << 32) | number;
  }
  void Grow() {
    slots_.assign(slots_.size() * 2, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) Place(entries_[i].hash, i + 1);
  }

  std::vector<std::uint64_t> slots_;
  std::vector<Entry> entries_;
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

KeyTally::KeyTally(const RunRequest& request) : request_(request) {
  if (request.kind == RunKind::SiftFile) siftKeys_ = std::make_unique<KeyMap>();
  if (request.deduplicate) counts_ = std::make_unique<KeyMap>();
}

KeyTally::~KeyTally() = default;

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

void KeyTally::AddSiftKey(std::string_view key) {
  const std::uint64_t hash = HashBytes(key);
  if (siftKeys_->Find(key, hash) == nullptr) {
    const std::string_view kept = Keep(key);
    siftKeys_->Add(kept, kept.data(), hash, 0);
  }
}

bool KeyTally::Sifted(std::string_view key) const {
  if (!siftKeys_) return false;
  const bool there = siftKeys_->Find(key, HashBytes(key)) != nullptr;
  return there != request_.common;
}

void KeyTally::Count(std::uint64_t index, const ShapedLine& line, std::uint64_t hash, bool stable) {
  KeyMap::Entry* entry = counts_->Find(line.key, hash);
  if (entry == nullptr) {
    if (stable) {
      entry = &counts_->Add(line.key, line.shown.data(), hash, index);
    } else {
      const std::string_view key = Keep(line.key);
      const char* shown =
          line.key.data() == line.shown.data() ? key.data() : Keep(line.shown).data();
      entry = &counts_->Add(key, shown, hash, index);
    }
  }
  ++entry->count;
}

void KeyTally::AddLine(std::uint64_t index, const ShapedLine& line, bool stable) {
  if (Sifted(line.key)) return;
  if (!counts_) {
    lines_.push_back({index, 1, stable ? line.shown : Keep(line.shown), {}});
    return;
  }
  Count(index, line, HashBytes(line.key), stable);
}

void KeyTally::AddStableLines(const StableLine* lines, std::size_t count) {
  if (siftKeys_ || !counts_) {
    for (std::size_t i = 0; i < count; ++i) AddLine(lines[i].index, lines[i].line, true);
    return;
  }
  // The slots of a group of lines are asked for before any of them is looked up, so that their
  // cache misses overlap.
  std::uint64_t hashes[kGroup];
  for (std::size_t i = 0; i < count; ++i) {
    hashes[i] = HashBytes(lines[i].line.key);
    counts_->Prefetch(hashes[i]);
  }
  for (std::size_t i = 0; i < count; ++i) Count(lines[i].index, lines[i].line, hashes[i], true);
}

namespace {

// Eight bytes from `from` as a number that sorts as they do, so that most comparisons are of
// numbers held beside each other instead of bytes held far apart.
std::uint64_t Prefix(std::string_view bytes, std::size_t from = 0) {
  unsigned char head[8] = {};
  if (from < bytes.size())
    std::memcpy(head, bytes.data() + from, std::min<std::size_t>(bytes.size() - from, 8));
  std::uint64_t prefix = 0;
  for (const unsigned char byte : head) prefix = (prefix << 8) | byte;
  return prefix;
}

struct Ranked {
  std::uint64_t rank;
  std::uint64_t next;  // the eight bytes after those in the rank
  std::uint32_t entry;
};

}  // namespace

void KeyTally::Finish() {
  if (!counts_) return;
  const auto wanted = [this](std::uint64_t count) {
    switch (request_.occurrences) {
      case Occurrences::Repeated:
        return count > 1;
      case Occurrences::Once:
        return count == 1;
      default:
        return true;
    }
  };
  const std::vector<KeyMap::Entry>& entries = counts_->Entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (wanted(entries[i].count)) order_.push_back(static_cast<std::uint32_t>(i));
  if (request_.order == Order::Input) return;  // entries are made in the input's order
  // Sorted: by the bytes written; bucket order: by the big table's bucket, then the key's bytes.
  const bool sorted = request_.order == Order::Sorted;
  std::vector<Ranked> keyed;
  keyed.reserve(order_.size());
  for (const std::uint32_t i : order_) {
    const KeyMap::Entry& entry = entries[i];
    if (sorted) {
      keyed.push_back({Prefix(entry.Shown()), Prefix(entry.Shown(), 8), i});
    } else {
      const auto bucket = static_cast<std::uint64_t>(THashTableBig::BucketOf(entry.Key()));
      keyed.push_back({(bucket << 32) | (Prefix(entry.Key()) >> 32), Prefix(entry.Key(), 4), i});
    }
  }
  std::sort(keyed.begin(), keyed.end(), [&](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.next != b.next) return a.next < b.next;
    const KeyMap::Entry& x = entries[a.entry];
    const KeyMap::Entry& y = entries[b.entry];
    return sorted ? x.Shown() < y.Shown() : x.Key() < y.Key();
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) order_[i] = keyed[i].entry;
  if (sorted) {
    ranks_.reserve(keyed.size());
    for (const Ranked& ranked : keyed) ranks_.emplace_back(ranked.rank, ranked.next);
  }
}

std::size_t KeyTally::ResultCount() const {
  return counts_ ? order_.size() : lines_.size();
}

TallyResult KeyTally::Result(std::size_t i) const {
  if (!counts_) return lines_[i];
  const KeyMap::Entry& entry = counts_->Entries()[order_[i]];
  TallyResult result{entry.first, entry.count, entry.Shown(), entry.Key()};
  if (!ranks_.empty()) std::tie(result.rank, result.next) = ranks_[i];
  return result;
}

void KeyTally::PrefetchResult(std::size_t i) const {
  if (counts_ && i < order_.size()) __builtin_prefetch(&counts_->Entries()[order_[i]]);
}

std::uint64_t KeyTally::Distinct() const {
  return counts_ ? counts_->Entries().size() : 0;
}

bool KeyTally::Written(std::uint64_t index, std::string_view key) const {
  if (Sifted(key)) return false;
  if (!counts_) return true;
  const KeyMap::Entry* entry = counts_->Find(key, HashBytes(key));
  if (entry == nullptr || entry->first != index) return false;
  switch (request_.occurrences) {
    case Occurrences::Repeated:
      return entry->count > 1;
    case Occurrences::Once:
      return entry->count == 1;
    default:
      return true;
  }
}

}  // namespace lineengine
