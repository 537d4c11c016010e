// Plain models of the string hash table, shared by the random sequence tests and the fuzz
// targets: each key with how many times the table holds it, read out in bucket order (the table's
// current bucket, then unsigned bytes); and, for keys of one bucket, a plain bucket.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hashtable/HashTable.h"
#include "tests/hashtable/UnsignedByteOrder.h"

namespace hashtable_test {

class HashTableModel {
 public:
  explicit HashTableModel(THashTable& table) : table_(&table) {}
  // Against no table until Restart.
  HashTableModel() = default;

  // Starts over, empty and sorted, against another table; the model keeps the memory it had, so a
  // fuzz target can use one model for all its inputs.
  void Restart(THashTable& table) {
    Clear();
    sorted_ = true;
    table_ = &table;
  }

  // A sorted table keeps one entry per key; an unsorted one appends every add.
  void Add(std::string_view key, void* object) {
    Entry& entry = EntryOf(key);
    if (entry.count == 0 || !sorted_) {
      ++entry.count;
      ++count_;
    }
    entry.object = object;
  }
  void AddDuplicate(std::string_view key) {
    ++EntryOf(key).count;
    ++count_;
  }
  void Delete(std::string_view key) {
    const std::size_t place = PlaceOf(key);
    if (!HeldAt(place, key)) return;
    --count_;
    if (--entries_[place].count == 0)
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
  }
  void Clear() {
    entries_.clear();
    keyBytes_.Clear();
    count_ = 0;
  }
  void SetUnsorted(bool value) { sorted_ = !value; }

  bool Sorted() const { return sorted_; }
  bool Exists(std::string_view key) const { return Find(key) != nullptr; }
  int Count() const { return count_; }
  // The object last given with the key; meant for keys held once.
  void* ObjectOf(std::string_view key) const {
    const Entry* found = Find(key);
    return found ? found->object : nullptr;
  }
  // Every key as often as it is held, in the table's order when sorted, as views valid until the
  // model changes. Unsorted buckets keep their keys in the order they came, which this model does
  // not follow: compare those per bucket.
  std::vector<std::string_view> Keys() const {
    std::vector<std::string_view> keys;
    Keys(keys);
    return keys;
  }
  // The same into `keys`, whose memory is reused.
  void Keys(std::vector<std::string_view>& keys) const {
    byBucket_.clear();
    for (const Entry& entry : entries_) byBucket_.emplace_back(table_->HashOf(entry.key), &entry);
    // Entries are in key order, so their addresses order the keys of a bucket.
    std::sort(byBucket_.begin(), byBucket_.end());
    keys.clear();
    for (const auto& [bucket, entry] : byBucket_) keys.insert(keys.end(), entry->count, entry->key);
  }

 private:
  struct Entry {
    std::string_view key;  // in keyBytes_
    int count = 0;
    void* object = nullptr;
  };

  // Copies of the keys in chunks that never move, so that entries can hold views of them; a
  // cleared model writes over its chunks again.
  class KeyBytes {
   public:
    std::string_view Keep(std::string_view key) {
      while (chunk_ < chunks_.size() && chunks_[chunk_].size - used_ < key.size()) {
        ++chunk_;
        used_ = 0;
      }
      if (chunk_ == chunks_.size()) {
        const std::size_t size = std::max(kChunkBytes, key.size());
        chunks_.push_back({std::make_unique_for_overwrite<char[]>(size), size});
      }
      char* copy = chunks_[chunk_].bytes.get() + used_;
      std::copy(key.begin(), key.end(), copy);
      used_ += key.size();
      return {copy, key.size()};
    }
    void Clear() {
      chunk_ = 0;
      used_ = 0;
    }

   private:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
    struct Chunk {
      std::unique_ptr<char[]> bytes;
      std::size_t size;
    };
    std::vector<Chunk> chunks_;
    std::size_t chunk_ = 0;  // the chunk being filled
    std::size_t used_ = 0;   // of that chunk
  };

  // Where the key's entry is or would go: std::string's order, unsigned bytes, without the memcmp
  // the fuzzer would hear about.
  std::size_t PlaceOf(std::string_view key) const {
    return static_cast<std::size_t>(
        std::partition_point(
            entries_.begin(), entries_.end(),
            [key](const Entry& entry) { return CompareUnsignedBytes(entry.key, key) < 0; }) -
        entries_.begin());
  }
  bool HeldAt(std::size_t place, std::string_view key) const {
    return place < entries_.size() && CompareUnsignedBytes(entries_[place].key, key) == 0;
  }
  // The key's entry, or null.
  const Entry* Find(std::string_view key) const {
    const std::size_t place = PlaceOf(key);
    return HeldAt(place, key) ? &entries_[place] : nullptr;
  }
  Entry& EntryOf(std::string_view key) {
    const std::size_t place = PlaceOf(key);
    if (HeldAt(place, key)) return entries_[place];
    return *entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place),
                            Entry{keyBytes_.Keep(key)});
  }

  THashTable* table_ = nullptr;
  // In key order; a sorted vector rather than a tree, so that filling the model allocates nothing
  // once it has held as many keys before.
  std::vector<Entry> entries_;
  KeyBytes keyBytes_;
  int count_ = 0;
  bool sorted_ = true;
  mutable std::vector<std::pair<int, const Entry*>> byBucket_;  // Keys' own, kept for its memory
};

// A 64-byte key of the one big-table bucket that 'k' at every position the hash reads gives:
// `unread` fills, in order, the 43 positions the hash never reads; the rest stays 'k'.
inline std::string OneBucketKey(std::string_view unread) {
  std::string key(64, 'k');
  std::size_t next = 0;
  for (std::size_t position = 1; position < key.size() && next < unread.size(); ++position)
    if (position % 3 != 0 || position > 60) key[position] = unread[next++];
  return key;
}

// The exact model of a big table whose keys all share one bucket: a lone TBucket, which never
// turns crowded, given what each of the table's operations does to its bucket.
class OneBucketModel {
 public:
  explicit OneBucketModel(int capacity) : bucket_(capacity) {}

  void Add(std::string_view key, void* object) { bucket_.AddObject(key, object); }
  void AddDuplicate(std::string_view key, void* object) {
    int position = bucket_.Count();
    if (bucket_.Sorted()) bucket_.Find(key, position);
    bucket_.InsertItem(position, key, object);
  }
  void Delete(std::string_view key) {
    const int position = bucket_.IndexOf(key);
    if (position >= 0) bucket_.Delete(position);
  }
  void Clear() { bucket_.Clear(); }
  void SetUnsorted(bool value) { bucket_.SetSorted(!value); }

  // The first way the table differs from the model, or "" when it does not. The probes are
  // looked up before the keys are read, so lookups meet keys still waiting to be sorted.
  std::string Difference(THashTableBig& table, const std::vector<std::string>& probes) const {
    const int bucket = table.HashOf(OneBucketKey(""));
    if (table.Count() != bucket_.Count()) return "Count";
    if (table.BucketSize(bucket) != bucket_.Count()) return "BucketSize";
    if (table.BucketCapacity(bucket) != bucket_.Capacity()) return "BucketCapacity";
    if (table.Statistics() != Statistics()) return "Statistics " + table.Statistics();
    for (const std::string& probe : probes) {
      const int position = bucket_.IndexOf(probe);
      if (table.Exists(probe) != (position >= 0)) return "Exists " + probe;
      if (table.IndexOf(probe) != position) return "IndexOf " + probe;
      if (table.ObjectOf(probe) != (position >= 0 ? bucket_.GetObject(position) : nullptr))
        return "ObjectOf " + probe;
    }
    for (int i = 0; i < bucket_.Count(); ++i)
      if (table.Keys(i) != bucket_.Get(i)) return "Keys " + std::to_string(i);
    return "";
  }

 private:
  std::string Statistics() const {
    const int count = bucket_.Count();
    return "Count:" + std::to_string(count) + "; Buckets:1048576; Max:" + std::to_string(count) +
           "; Min:0; Spare:" + std::to_string(count > 0 ? 1048575 : 1048576) + "; Rehash:0";
  }

  TBucket bucket_;
};

}  // namespace hashtable_test
