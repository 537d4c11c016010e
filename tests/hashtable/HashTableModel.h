// A plain model of the string hash table: each key with how many times the table holds it, read
// out in bucket order (the table's current bucket, then unsigned bytes). Shared by the random
// sequence tests and the table's fuzz target.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hashtable/HashTable.h"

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
  // Every key as often as it is held, in the table's order when sorted. Unsorted buckets keep
  // their keys in the order they came, which this model does not follow: compare those per bucket.
  std::vector<std::string> Keys() const {
    std::vector<std::pair<int, const std::string*>> byBucket;
    for (const auto& entry : entries_)
      byBucket.emplace_back(table_.HashOf(entry.first), &entry.first);
    std::stable_sort(byBucket.begin(), byBucket.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    for (const auto& [bucket, key] : byBucket)
      keys.insert(keys.end(), entries_.at(*key).count, *key);
    return keys;
  }

 private:
  struct Entry {
    int count = 0;
    void* object = nullptr;
  };

  THashTable& table_;
  std::map<std::string, Entry> entries_;  // std::string orders its bytes unsigned
  bool sorted_ = true;
};

}  // namespace hashtable_test
