// Plain models of the string hash table, shared by the random sequence tests and the fuzz
// targets: each key with how many times the table holds it, read out in bucket order (the table's
// current bucket, then unsigned bytes); and, for keys of one bucket, a plain bucket.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hashtable/HashTable.h"
#include "tests/hashtable/UnsignedByteOrder.h"

namespace hashtable_test {

class HashTableModel {
 public:
  explicit HashTableModel(THashTable& table) : table_(table) {}

  // A sorted table keeps one entry per key; an unsorted one appends every add.
  void Add(const std::string& key, void* object) {
    Entry& entry = entries_[key];
    if (entry.count == 0 || !sorted_) ++entry.count;
    entry.object = object;
  }
  void AddDuplicate(const std::string& key) { ++entries_[key].count; }
  void Delete(const std::string& key) {
    auto found = entries_.find(key);
    if (found != entries_.end() && --found->second.count == 0) entries_.erase(found);
  }
  void Clear() { entries_.clear(); }
  void SetUnsorted(bool value) { sorted_ = !value; }

  bool Sorted() const { return sorted_; }
  bool Exists(const std::string& key) const { return entries_.count(key) != 0; }
  int Count() const {
    int count = 0;
    for (const auto& entry : entries_) count += entry.second.count;
    return count;
  }
  // The object last given with the key; meant for keys held once.
  void* ObjectOf(const std::string& key) const {
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second.object;
  }
  // Every key as often as it is held, in the table's order when sorted, as views valid until the
  // model changes. Unsorted buckets keep their keys in the order they came, which this model does
  // not follow: compare those per bucket.
  std::vector<std::string_view> Keys() const {
    std::vector<std::pair<int, const std::pair<const std::string, Entry>*>> byBucket;
    for (const auto& entry : entries_) byBucket.emplace_back(table_.HashOf(entry.first), &entry);
    std::stable_sort(byBucket.begin(), byBucket.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string_view> keys;
    for (const auto& [bucket, entry] : byBucket)
      keys.insert(keys.end(), entry->second.count, entry->first);
    return keys;
  }

 private:
  struct Entry {
    int count = 0;
    void* object = nullptr;
  };

  // std::string's order, unsigned bytes, without the memcmp the fuzzer would hear about.
  struct KeyOrder {
    bool operator()(std::string_view a, std::string_view b) const {
      return CompareUnsignedBytes(a, b) < 0;
    }
  };

  THashTable& table_;
  std::map<std::string, Entry, KeyOrder> entries_;
  bool sorted_ = true;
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
