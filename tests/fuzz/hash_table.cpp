// Random operation sequences on the general table (few buckets, so that it rehashes) and on the
// line tools' big table (its rules on fewer buckets), against the plain model of the table tests;
// every key's big-table bucket against the hash rule written out.
//
// Input: a byte choosing the table (and for the general one its bucket count and capacity), then
// operations of one byte each, with their keys after them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hashtable/HashTable.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTables.h"
#include "tests/hashtable/HashTableModel.h"
#include "tests/hashtable/UnsignedByteOrder.h"

namespace {

using fuzz::FuzzInput;
using hashtable_test::HashTableModel;

class Sequence {
 public:
  // One sequence serves every input, so that its model and buffers keep their memory: what an
  // input would allocate afresh, the sanitizer hands out from fresh pages.
  void Run(THashTable& table, FuzzInput& input) {
    table_ = &table;
    input_ = &input;
    model_.Restart(table);
    used_.clear();
    walksLeft_ = 2;
    crowdsLeft_ = 2;
    changed_ = true;
    while (!input_->Empty()) Step();
    CheckKeys();
  }

 private:
  void Step() {
    THashTable& table = *table_;
    switch (input_->Byte() % 11) {
      case 0: {
        const std::string_view key = Key();
        table.Add(key, nullptr);
        model_.Add(key, nullptr);
        changed_ = true;
        break;
      }
      case 1: {
        const std::string_view key = Key();
        table.AddDuplicate(key, nullptr);
        model_.AddDuplicate(key);
        changed_ = true;
        break;
      }
      case 2: {
        const std::string_view key = Key();
        table.Delete(key);
        model_.Delete(key);
        changed_ = true;
        break;
      }
      case 3:
        table.Clear();
        model_.Clear();
        changed_ = true;
        break;
      case 4: {
        const bool unsorted = input_->Byte() & 1;
        table.SetUnsorted(unsorted);
        model_.SetUnsorted(unsorted);
        changed_ = true;
        break;
      }
      case 5:
        if (walksLeft_ > 0) {
          --walksLeft_;
          CheckKeys();
        }
        break;
      case 6:
        CheckIndexOf(Key());
        break;
      case 7: {
        const std::string_view key = Key();
        FUZZ_CHECK(table.Exists(key) == model_.Exists(key));
        break;
      }
      case 8:
        CheckStatistics();
        break;
      default:
        // A crowd in a grown table would grow it again, as AddCrowd says.
        if (crowdsLeft_ > 0 && table.BucketCount() < 65536) {
          --crowdsLeft_;
          AddCrowd();
          changed_ = true;
        }
    }
  }

  // A key used before, a short one (the byte gives its length), or one of any length up to
  // 65535 bytes, most of them too long for the table's queue of pending adds. Keys are views of
  // the input.
  std::string_view Key() {
    const std::uint8_t kind = input_->Byte();
    if (kind >= 0xC0 && !used_.empty()) return used_[kind % used_.size()];
    const std::string_view key = kind >= 0xA0 ? input_->LongView() : input_->View(kind % 64);
    FUZZ_CHECK(THashTableBig::BucketOf(key) == fuzz::ReferenceBucketOf(key));
    used_.push_back(key);
    return key;
  }

  // Keys that share one bucket, as many as it takes to crowd it into a rehash: 40 bytes that
  // differ only where the hashes never read. The 130th key grows the table; the crowd shares a
  // bucket of the grown table too, so a 131st grows it again, to 1,048,576 buckets, whose walks
  // then took most of the fuzzer's time: only the top counts go that far.
  void AddCrowd() {
    const int asked = input_->Byte();
    const int count = asked >= 250 ? asked : std::min(asked, 130);
    const std::uint8_t seed = input_->Byte();
    std::string key(40, static_cast<char>('a' + seed % 26));
    key[3] = static_cast<char>(seed);
    for (int i = 0; i < count; ++i) {
      key[1] = static_cast<char>(i);
      table_->Add(key, nullptr);
      model_.Add(key, nullptr);
    }
  }

  void CheckIndexOf(std::string_view key) {
    const int index = table_->IndexOf(key);
    if (!model_.Exists(key)) {
      FUZZ_CHECK(index == -1);
      return;
    }
    FUZZ_CHECK(index >= 0 && index < table_->Count());
    FUZZ_CHECK(table_->Keys(index) == key);
  }

  // A table that did not change since the last walk gives what that walk checked.
  void CheckKeys() {
    if (!changed_) return;
    changed_ = false;
    THashTable& table = *table_;
    const int count = table.Count();  // first: it finishes the adds that may rehash
    model_.Keys(expected_);
    FUZZ_CHECK(count == static_cast<int>(expected_.size()));
    // The table's keys in its order, copied into one buffer rather than a string each.
    bytes_.clear();
    ends_.clear();
    for (int i = 0; i < count; ++i) {
      bytes_ += table.Keys(i);
      ends_.push_back(bytes_.size());
    }
    FUZZ_CHECK(table.Keys(count).empty() && table.Keys(-1).empty());
    keys_.clear();
    for (std::size_t i = 0; i < ends_.size(); ++i) {
      const std::size_t start = i > 0 ? ends_[i - 1] : 0;
      keys_.emplace_back(bytes_.data() + start, ends_[i] - start);
    }
    grouped_ = keys_;
    if (!model_.Sorted()) {
      // Within an unsorted bucket the keys keep the order they came in.
      buckets_.clear();
      for (const std::string_view key : keys_) buckets_.push_back(table.HashOf(key));
      FUZZ_CHECK(std::is_sorted(buckets_.begin(), buckets_.end()));
      // Already grouped by bucket, so sorting by bytes within each group is enough; without
      // memcmp, which reports to the fuzzer.
      for (std::size_t first = 0; first < grouped_.size();) {
        std::size_t last = first + 1;
        while (last < grouped_.size() && buckets_[last] == buckets_[first]) ++last;
        std::sort(grouped_.begin() + static_cast<std::ptrdiff_t>(first),
                  grouped_.begin() + static_cast<std::ptrdiff_t>(last),
                  [](std::string_view a, std::string_view b) {
                    return hashtable_test::CompareUnsignedBytes(a, b) < 0;
                  });
        first = last;
      }
    }
    FUZZ_CHECK(std::equal(grouped_.begin(), grouped_.end(), expected_.begin(), expected_.end()));
    // Every key is held, so IndexOf must place it in the table's order; copies of a key are
    // looked up once.
    for (std::size_t i = 0; i < expected_.size(); ++i) {
      if (i > 0 && hashtable_test::CompareUnsignedBytes(expected_[i], expected_[i - 1]) == 0)
        continue;
      const int index = table.IndexOf(expected_[i]);
      FUZZ_CHECK(index >= 0 && index < count);
      FUZZ_CHECK(keys_[static_cast<std::size_t>(index)] == expected_[i]);
    }
  }

  void CheckStatistics() {
    int count = -1;
    int buckets = -1;
    const std::string text = table_->Statistics();
    FUZZ_CHECK(std::sscanf(text.c_str(), "Count:%d; Buckets:%d;", &count, &buckets) == 2);
    FUZZ_CHECK(count == model_.Count());
    FUZZ_CHECK(buckets == table_->BucketCount());
  }

  THashTable* table_ = nullptr;
  FuzzInput* input_ = nullptr;
  HashTableModel model_;
  std::vector<std::string_view> used_;
  // Walks through every key, and crowds of up to 255 keys, cost the most: a few of each per input
  // keep the fuzzer at thousands of inputs a second.
  int walksLeft_ = 2;
  int crowdsLeft_ = 2;
  bool changed_ = true;  // since the last walk
  // The walk's buffers, kept for their memory.
  std::vector<std::string_view> expected_;
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::vector<std::string_view> keys_;
  std::vector<std::string_view> grouped_;
  std::vector<int> buckets_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sequence sequence;
  FuzzInput input(data, size);
  const std::uint8_t choice = input.Byte();
  if (choice & 1) {
    // One table per bucket capacity for the whole process, emptied after each input, so that
    // what an input allocates it also frees and libFuzzer does not run it again to look for a leak.
    static std::map<int, fuzz::FewBucketTable> bigTables;
    fuzz::FewBucketTable& table = bigTables.try_emplace(choice >> 6, choice >> 6).first->second;
    sequence.Run(table, input);
    table.Clear();
    table.SetUnsorted(false);
  } else {
    // Up to 1,024 buckets, so that a growth gives at most 262,144.
    const int bucketCount = 1 + input.Word() % 1024;
    THashTable table(bucketCount, choice >> 1);
    sequence.Run(table, input);
  }
  return 0;
}
