// Operation sequences on the big table's storage (its rules on fewer buckets) with keys that all
// share one bucket, against a plain bucket. One step adds or deletes hundreds of keys, so the
// bucket crosses between small and crowded storage (kCrowdedCount keys) within a few bytes of
// input; keys run from 6 bytes to past 300 (two-byte length records), many with long shared
// beginnings for the crowded bucket's sort, and lookups meet keys still waiting to be sorted in.
//
// Input: operations of one byte each, with their arguments after them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hashtable/Crowd.h"
#include "hashtable/HashTable.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTables.h"
#include "tests/hashtable/UnsignedByteOrder.h"

namespace {

using fuzz::FewBucketTable;
using fuzz::FuzzInput;

// The big-table bucket of every key; any would do.
constexpr int kBigBucket = 0x5A5A5;
constexpr int kBucket = kBigBucket & (FewBucketTable::kBuckets - 1);
using hashtable_detail::kCrowdedCount;
// Room to turn crowded and for the keys waiting in a crowd to outnumber its sorted run many times.
constexpr int kMostKeys = 10 * kCrowdedCount;

// The key with the last six bytes the hash reads raised by less than 15 each, so that it falls
// into kBigBucket: their weights in the hash are 15^5 down to 1, and six base-15 digits make any
// 20-bit difference. A key that stays short gets six bytes more for it, so that its own bytes stay
// as they are; a longer one's sampled bytes change, and keys that differ only there may become
// one.
std::string InBucket(std::string key) {
  if (key.size() < 26) key.append(6, 'k');
  const fuzz::Sampling sampling = fuzz::SamplingOf(key.size());
  const std::size_t firstAdjusted = sampling.count - 6;
  uint32_t hash = 0;
  for (std::size_t i = 0; i < sampling.count; ++i) {
    char& byte = key[i * sampling.step];
    if (i >= firstAdjusted && static_cast<unsigned char>(byte) > 255 - 14)
      byte = static_cast<char>(255 - 14);
    hash = hash * 15 + static_cast<unsigned char>(byte);
  }
  uint32_t missing = (kBigBucket - hash) & 0xFFFFF;
  uint32_t weight = 15 * 15 * 15 * 15 * 15;
  for (std::size_t i = firstAdjusted; i < sampling.count; ++i, weight /= 15) {
    char& byte = key[i * sampling.step];
    byte = static_cast<char>(byte + missing / weight);
    missing %= weight;
  }
  FUZZ_CHECK(THashTableBig::BucketOf(key) == kBigBucket);
  return key;
}

// A bucket as its description gives it, sharing no code with the table's buckets: entries in a
// vector, the binary search that may meet any of several equal keys, and the growth rule. Keys are
// views of bytes the caller keeps, so that an insertion moves no strings.
class PlainBucket {
 public:
  explicit PlainBucket(int capacity) : capacity_(capacity) {}

  int Count() const { return static_cast<int>(entries_.size()); }
  int Capacity() const { return capacity_; }
  bool Sorted() const { return sorted_; }
  std::string_view Get(int index) const { return entries_[index].key; }
  void* GetObject(int index) const { return entries_[index].object; }

  bool Find(std::string_view key, int& index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
      const int middle = (low + high) >> 1;
      const int order = hashtable_test::CompareUnsignedBytes(entries_[middle].key, key);
      if (order < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
        if (order == 0) {
          found = true;
          low = middle;
        }
      }
    }
    index = low;
    return found;
  }

  int IndexOf(std::string_view key) const {
    int index = -1;
    if (sorted_) return Find(key, index) ? index : -1;
    for (int i = 0; i < Count(); ++i)
      if (hashtable_test::CompareUnsignedBytes(entries_[i].key, key) == 0) return i;
    return -1;
  }

  void AddObject(std::string_view key, void* object) {
    int position = Count();
    if (sorted_ && Find(key, position)) {
      entries_[position].object = object;
      return;
    }
    Insert(position, key, object);
  }

  void AddDuplicate(std::string_view key, void* object) {
    int position = Count();
    if (sorted_) Find(key, position);
    Insert(position, key, object);
  }

  void Delete(int index) { entries_.erase(entries_.begin() + index); }

  // A bucket that held keys is left with capacity 0; an empty one keeps its capacity.
  void Clear() {
    if (entries_.empty()) return;
    entries_.clear();
    capacity_ = 0;
  }

  void SetSorted(bool sorted) {
    if (sorted && !sorted_)
      std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return hashtable_test::CompareUnsignedBytes(a.key, b.key) < 0;
      });
    sorted_ = sorted;
  }

 private:
  struct Entry {
    std::string_view key;
    void* object;
  };

  void Insert(int index, std::string_view key, void* object) {
    if (Count() == capacity_) capacity_ += capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    entries_.insert(entries_.begin() + index, Entry{key, object});
  }

  std::vector<Entry> entries_;
  int capacity_;
  bool sorted_ = true;
};

class Sequence {
 public:
  Sequence(FewBucketTable& table, FuzzInput& input)
      : table_(table), model_(table.BucketCapacity(kBucket)), input_(input) {}

  void Run() {
    while (!input_.Empty()) Step();
    Check(true);
  }

 private:
  void Step() {
    const std::uint8_t operation = input_.Byte();
    void* object = reinterpret_cast<void*>(static_cast<std::uintptr_t>(operation >> 4));
    switch (operation % 8) {
      case 0:
        Add(Key(), object);
        break;
      case 1: {
        const std::string& key = Key();
        table_.AddDuplicate(key, object);
        model_.AddDuplicate(key, object);
        break;
      }
      case 2:
        Delete(Key());
        break;
      case 3:
        if (input_.Byte() == 0) {
          table_.Clear();
          model_.Clear();
        }
        break;
      case 4: {
        const bool unsorted = input_.Byte() & 1;
        table_.SetUnsorted(unsorted);
        model_.SetSorted(!unsorted);
        break;
      }
      case 5: {
        const bool whole = walksLeft_ > 0;
        if (whole) --walksLeft_;
        Check(whole);
        break;
      }
      case 6:
        AddMany(object);
        break;
      default:
        DeleteMany();
    }
  }

  void Add(std::string_view key, void* object) {
    table_.Add(key, object);
    model_.AddObject(key, object);
  }

  void Delete(std::string_view key) {
    table_.Delete(key);
    const int position = model_.IndexOf(key);
    if (position >= 0) model_.Delete(position);
  }

  // Fewer than kMostKeys keys while the bucket holds fewer than that: a shared beginning of up to
  // 255 bytes, the key's number (low byte first, so that keys do not come in their order), a shared
  // end and up to 3 more bytes. One step in five asks for enough keys to cross the switch to
  // crowded storage from an empty bucket, not nearly every step: the fuzzer keeps the inputs that
  // cross, and the others cost far less.
  void AddMany(void* object) {
    const int word = input_.Word();
    const int count = word % 5 == 0 ? kCrowdedCount + word / 5 % (kMostKeys - kCrowdedCount)
                                    : word / 5 % kCrowdedCount;
    const std::string begin(input_.Byte(), 'm');
    const std::string end = input_.ShortString();
    const int spread = input_.Byte() % 4;
    for (int i = 0; i < count && model_.Count() < kMostKeys; ++i) {
      std::string key = begin;
      key += static_cast<char>(i & 0xFF);
      key += static_cast<char>(i >> 8);
      key += end;
      key.append(i % (spread + 1), 'x');
      used_.push_back(InBucket(std::move(key)));
      Add(used_.back(), object);
    }
  }

  // Deletes up to 1,023 of the keys used so far, every step-th from a start.
  void DeleteMany() {
    const int count = input_.Word() % 1024;
    const std::size_t step = 1 + input_.Byte() % 8;
    std::size_t index = input_.Byte();
    for (int deleted = 0; deleted < count && index < used_.size(); ++deleted, index += step)
      Delete(used_[index]);
  }

  // A key used before, or a new one: a run of 'k' as long as the byte's low bits choose, around
  // the lengths where the sort's steps of seven bytes and the one-byte length records end, then
  // bytes from the input.
  const std::string& Key() {
    static constexpr std::size_t kSharedLengths[] = {0, 1, 6, 7, 8, 14, 15, 60, 121, 127, 128, 300};
    const std::uint8_t kind = input_.Byte();
    if (kind >= 0xC0 && !used_.empty()) return used_[kind % used_.size()];
    const std::size_t shared = kSharedLengths[kind % std::size(kSharedLengths)];
    used_.push_back(InBucket(std::string(shared, 'k') + input_.ShortString()));
    return used_.back();
  }

  // Looks up the keys of the last operations and a few older ones (the whole-key index first,
  // before anything sorts the bucket's waiting keys in); with `whole`, then also by position, and
  // reads every key.
  void Check(bool whole) {
    static const std::string kShortestKey = InBucket("");
    std::vector<std::string_view> probes{kShortestKey};
    const std::size_t used = used_.size();
    for (std::size_t age = 1; age <= used; age = age < 8 ? age + 1 : 2 * age)
      probes.push_back(used_[used - age]);
    // The model's answers once each: unsorted, it searches key by key.
    std::vector<int> positions;
    for (const std::string_view probe : probes) positions.push_back(model_.IndexOf(probe));
    for (std::size_t i = 0; i < probes.size(); ++i)
      FUZZ_CHECK(table_.Exists(probes[i]) == (positions[i] >= 0));

    const int count = model_.Count();
    FUZZ_CHECK(table_.BucketSize(kBucket) == count);
    FUZZ_CHECK(table_.BucketCapacity(kBucket) == model_.Capacity());
    for (std::size_t i = 0; i < probes.size(); ++i)
      FUZZ_CHECK(table_.ObjectOf(probes[i]) ==
                 (positions[i] >= 0 ? model_.GetObject(positions[i]) : nullptr));
    if (!whole) return;
    FUZZ_CHECK(table_.Count() == count);
    constexpr int kBuckets = FewBucketTable::kBuckets;
    const std::string statistics =
        "Count:" + std::to_string(count) + "; Buckets:" + std::to_string(kBuckets) +
        "; Max:" + std::to_string(count) +
        "; Min:0; Spare:" + std::to_string(count > 0 ? kBuckets - 1 : kBuckets) + "; Rehash:0";
    FUZZ_CHECK(table_.Statistics() == statistics);
    for (std::size_t i = 0; i < probes.size(); ++i)
      FUZZ_CHECK(table_.IndexOf(probes[i]) == positions[i]);
    for (int i = 0; i < count; ++i) FUZZ_CHECK(table_.Keys(i) == model_.Get(i));
  }

  FewBucketTable& table_;
  PlainBucket model_;
  FuzzInput& input_;
  // A deque, whose keys stay where they are: the model holds views of them.
  std::deque<std::string> used_;
  // Reading every key costs the most: a few such checks per input keep the fuzzer at thousands
  // of inputs a second.
  int walksLeft_ = 2;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  // One table for the whole process, emptied after each input, so that what an input allocates
  // it also frees and libFuzzer does not run it again to look for a leak; the model starts from
  // the bucket's capacity, the one trace an earlier input leaves there.
  static FewBucketTable table(16);
  Sequence(table, input).Run();
  table.Clear();
  table.SetUnsorted(false);
  return 0;
}
