#include "linetools/engine/KeyTally.h"

#include <algorithm>
#include <cstring>

#include "hashtable/HashTable.h"
#include "linetools/core/TextOps.h"

namespace lineengine {

namespace {

constexpr std::size_t kCopyChunk = std::size_t{4} << 20;

std::uint64_t HashBytes(std::string_view bytes) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = bytes.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, bytes.size() - i);
    h = (h ^ word) * 0x94D049BB133111EBull;
  }
  h ^= h >> 29;
  return h * kMul;
}

}  // namespace

// Open addressing over entries kept in the order they were made, which is the input's order.
class KeyTally::KeyMap {
 public:
  struct Entry {
    std::string_view key;
    std::string_view shown;
    std::uint64_t first;
    std::uint64_t count;
    std::uint32_t hash;
  };

  KeyMap() : slots_(kFirstSlots, 0) {}

  Entry* Find(std::string_view key, std::uint64_t hash) {
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
      const std::uint32_t at = slots_[slot];
      if (at == 0) return nullptr;
      Entry& entry = entries_[at - 1];
      if (entry.hash == tag && entry.key == key) return &entry;
    }
  }
  const Entry* Find(std::string_view key, std::uint64_t hash) const {
    return const_cast<KeyMap*>(this)->Find(key, hash);
  }
  // The key must not be there yet.
  Entry& Add(std::string_view key, std::string_view shown, std::uint64_t hash,
             std::uint64_t first) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    entries_.push_back({key, shown, first, 0, static_cast<std::uint32_t>(hash)});
    Place(hash, static_cast<std::uint32_t>(entries_.size()));
    return entries_.back();
  }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  static constexpr std::size_t kFirstSlots = 1024;

  void Place(std::uint64_t hash, std::uint32_t at) {
    std::size_t slot = hash & (slots_.size() - 1);
    while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot] = at;
  }
  void Grow() {
    slots_.assign(slots_.size() * 2, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      Place(HashBytes(entries_[i].key), static_cast<std::uint32_t>(i + 1));
  }

  std::vector<std::uint32_t> slots_;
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
  if (siftKeys_->Find(key, hash) == nullptr) siftKeys_->Add(Keep(key), {}, hash, 0);
}

bool KeyTally::Sifted(std::string_view key) const {
  if (!siftKeys_) return false;
  const bool there = siftKeys_->Find(key, HashBytes(key)) != nullptr;
  return there != request_.common;
}

void KeyTally::AddLine(std::uint64_t index, const ShapedLine& line, bool stable) {
  if (Sifted(line.key)) return;
  if (!counts_) {
    results_.push_back({index, 1, stable ? line.shown : Keep(line.shown), {}});
    return;
  }
  const std::uint64_t hash = HashBytes(line.key);
  KeyMap::Entry* entry = counts_->Find(line.key, hash);
  if (entry == nullptr) {
    if (stable) {
      entry = &counts_->Add(line.key, line.shown, hash, index);
    } else {
      const std::string_view key = Keep(line.key);
      entry = &counts_->Add(key, line.key.data() == line.shown.data() ? key : Keep(line.shown),
                            hash, index);
    }
  }
  ++entry->count;
}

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
  for (const KeyMap::Entry& entry : counts_->Entries())
    if (wanted(entry.count)) results_.push_back({entry.first, entry.count, entry.shown, entry.key});
  switch (request_.order) {
    case Order::Input:
      break;  // entries are made in the input's order
    case Order::Sorted:
      std::sort(results_.begin(), results_.end(),
                [](const TallyResult& a, const TallyResult& b) { return a.shown < b.shown; });
      break;
    case Order::Bucket: {
      std::vector<std::pair<int, std::size_t>> buckets;
      buckets.reserve(results_.size());
      for (std::size_t i = 0; i < results_.size(); ++i)
        buckets.emplace_back(THashTableBig::BucketOf(results_[i].key), i);
      std::sort(buckets.begin(), buckets.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return results_[a.second].key < results_[b.second].key;
      });
      std::vector<TallyResult> ordered;
      ordered.reserve(results_.size());
      for (const auto& [bucket, i] : buckets) ordered.push_back(results_[i]);
      results_ = std::move(ordered);
      break;
    }
  }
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
