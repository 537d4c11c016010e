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
  Sequence(THashTable& table, FuzzInput& input) : table_(table), model_(table), input_(input) {}

  void Run() {
    while (!input_.Empty()) Step();
    CheckKeys();
  }

 private:
  void Step() {
    switch (input_.Byte() % 11) {
      case 0: {
        const std::string key = Key();
        table_.Add(key, nullptr);
        model_.Add(key, nullptr);
        break;
      }
      case 1: {
        const std::string key = Key();
        table_.AddDuplicate(key, nullptr);
        model_.AddDuplicate(key);
        break;
      }
      case 2: {
        const std::string key = Key();
        table_.Delete(key);
        model_.Delete(key);
        break;
      }
      case 3:
        table_.Clear();
        model_.Clear();
        break;
      case 4: {
        const bool unsorted = input_.Byte() & 1;
        table_.SetUnsorted(unsorted);
        model_.SetUnsorted(unsorted);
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
        const std::string key = Key();
        FUZZ_CHECK(table_.Exists(key) == model_.Exists(key));
        break;
      }
      case 8:
        CheckStatistics();
        break;
      default:
        // A crowd in a grown table would grow it again, as AddCrowd says.
        if (crowdsLeft_ > 0 && table_.BucketCount() < 65536) {
          --crowdsLeft_;
          AddCrowd();
        }
    }
  }

  // A key used before, a short one (the byte gives its length), or one of any length up to
  // 65535 bytes, most of them too long for the table's queue of pending adds.
  std::string Key() {
    const std::uint8_t kind = input_.Byte();
    if (kind >= 0xC0 && !used_.empty()) return used_[kind % used_.size()];
    std::string key = kind >= 0xA0 ? input_.LongString() : input_.Bytes(kind % 64);
    FUZZ_CHECK(THashTableBig::BucketOf(key) == fuzz::ReferenceBucketOf(key));
    used_.push_back(key);
    return key;
  }

  // Keys that share one bucket, as many as it takes to crowd it into a rehash: 40 bytes that
  // differ only where the hashes never read. The 130th key grows the table; the crowd shares a
  // bucket of the grown table too, so a 131st grows it again, to 1,048,576 buckets, whose walks
  // then took most of the fuzzer's time: only the top counts go that far.
  void AddCrowd() {
    const int asked = input_.Byte();
    const int count = asked >= 250 ? asked : std::min(asked, 130);
    const std::uint8_t seed = input_.Byte();
    std::string key(40, static_cast<char>('a' + seed % 26));
    key[3] = static_cast<char>(seed);
    for (int i = 0; i < count; ++i) {
      key[1] = static_cast<char>(i);
      table_.Add(key, nullptr);
      model_.Add(key, nullptr);
    }
  }

  void CheckIndexOf(const std::string& key) {
    const int index = table_.IndexOf(key);
    if (!model_.Exists(key)) {
      FUZZ_CHECK(index == -1);
      return;
    }
    FUZZ_CHECK(index >= 0 && index < table_.Count());
    FUZZ_CHECK(table_.Keys(index) == key);
  }

  void CheckKeys() {
    const int count = table_.Count();  // first: it finishes the adds that may rehash
    const std::vector<std::string_view> expected = model_.Keys();
    FUZZ_CHECK(count == static_cast<int>(expected.size()));
    // The table's keys in its order, copied into one buffer rather than a string each.
    std::string bytes;
    std::vector<std::size_t> ends;
    ends.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      bytes += table_.Keys(i);
      ends.push_back(bytes.size());
    }
    FUZZ_CHECK(table_.Keys(count).empty() && table_.Keys(-1).empty());
    std::vector<std::string_view> keys;
    keys.reserve(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const std::size_t start = i > 0 ? ends[i - 1] : 0;
      keys.emplace_back(bytes.data() + start, ends[i] - start);
    }
    std::vector<std::string_view> grouped = keys;
    if (!model_.Sorted()) {
      // Within an unsorted bucket the keys keep the order they came in.
      std::vector<int> buckets;
      buckets.reserve(keys.size());
      for (const std::string_view key : keys) buckets.push_back(table_.HashOf(key));
      FUZZ_CHECK(std::is_sorted(buckets.begin(), buckets.end()));
      // Already grouped by bucket, so sorting by bytes within each group is enough; without
      // memcmp, which reports to the fuzzer.
      for (std::size_t first = 0; first < grouped.size();) {
        std::size_t last = first + 1;
        while (last < grouped.size() && buckets[last] == buckets[first]) ++last;
        std::sort(grouped.begin() + static_cast<std::ptrdiff_t>(first),
                  grouped.begin() + static_cast<std::ptrdiff_t>(last),
                  [](std::string_view a, std::string_view b) {
                    return hashtable_test::CompareUnsignedBytes(a, b) < 0;
                  });
        first = last;
      }
    }
    FUZZ_CHECK(std::equal(grouped.begin(), grouped.end(), expected.begin(), expected.end()));
    // Every key is held, so IndexOf must place it in the table's order; copies of a key are
    // looked up once.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i > 0 && hashtable_test::CompareUnsignedBytes(expected[i], expected[i - 1]) == 0)
        continue;
      const int index = table_.IndexOf(expected[i]);
      FUZZ_CHECK(index >= 0 && index < count);
      FUZZ_CHECK(keys[static_cast<std::size_t>(index)] == expected[i]);
    }
  }

  void CheckStatistics() {
    int count = -1;
    int buckets = -1;
    const std::string text = table_.Statistics();
    FUZZ_CHECK(std::sscanf(text.c_str(), "Count:%d; Buckets:%d;", &count, &buckets) == 2);
    FUZZ_CHECK(count == model_.Count());
    FUZZ_CHECK(buckets == table_.BucketCount());
  }

  THashTable& table_;
  HashTableModel model_;
  FuzzInput& input_;
  std::vector<std::string> used_;
  // Walks through every key, and crowds of up to 255 keys, cost the most: a few of each per input
  // keep the fuzzer at thousands of inputs a second.
  int walksLeft_ = 2;
  int crowdsLeft_ = 2;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t choice = input.Byte();
  if (choice & 1) {
    // One table per bucket capacity for the whole process, emptied after each input, so that
    // what an input allocates it also frees and libFuzzer does not run it again to look for a leak.
    static std::map<int, fuzz::FewBucketTable> bigTables;
    fuzz::FewBucketTable& table = bigTables.try_emplace(choice >> 6, choice >> 6).first->second;
    Sequence(table, input).Run();
    table.Clear();
    table.SetUnsorted(false);
  } else {
    // Up to 1,024 buckets, so that a growth gives at most 262,144.
    const int bucketCount = 1 + input.Word() % 1024;
    THashTable table(bucketCount, choice >> 1);
    Sequence(table, input).Run();
  }
  return 0;
}
