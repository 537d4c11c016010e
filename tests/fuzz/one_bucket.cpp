// Operation sequences on the line tools' big table with keys that all share one bucket, against
// a plain bucket: enough keys turn the bucket crowded, so every operation meets both storages.
//
// Input: operations of one byte each, with their keys after them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hashtable/HashTable.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/hashtable/HashTableModel.h"

namespace {

using fuzz::FuzzInput;
using hashtable_test::OneBucketKey;
using hashtable_test::OneBucketModel;

class Sequence {
 public:
  Sequence(THashTableBig& table, FuzzInput& input) : table_(table), model_(16), input_(input) {}

  void Run() {
    while (!input_.Empty()) Step();
    Check();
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
        const std::string key = Key();
        table_.AddDuplicate(key, object);
        model_.AddDuplicate(key, object);
        break;
      }
      case 2: {
        const std::string key = Key();
        table_.Delete(key);
        model_.Delete(key);
        break;
      }
      case 3:
        if (input_.Byte() == 0) {
          table_.Clear();
          model_.Clear();
        }
        break;
      case 4: {
        const bool unsorted = input_.Byte() & 1;
        table_.SetUnsorted(unsorted);
        model_.SetUnsorted(unsorted);
        break;
      }
      case 5:
        Check();
        break;
      default:
        AddMany(object);
    }
  }

  void Add(const std::string& key, void* object) {
    table_.Add(key, object);
    model_.Add(key, object);
  }

  // Up to 1,020 keys at once, numbered in their first unread bytes after a shared start: enough
  // to cross into crowded storage in one step.
  void AddMany(void* object) {
    const int count = 4 * input_.Byte();
    const std::string start = input_.ShortString();
    for (int i = 0; i < count; ++i) {
      const std::string number{static_cast<char>(i & 0xFF), static_cast<char>(i >> 8)};
      const std::string key = OneBucketKey(number + start);
      Add(key, object);
      used_.push_back(key);
    }
  }

  // A key used before or a new one of the bucket.
  std::string Key() {
    const std::uint8_t kind = input_.Byte();
    std::string key = kind >= 0xC0 && !used_.empty() ? used_[kind % used_.size()]
                                                     : OneBucketKey(input_.ShortString());
    used_.push_back(key);
    return key;
  }

  // Looks up the keys of the last operations, and a few older ones.
  void Check() {
    std::vector<std::string> probes{OneBucketKey("")};
    const std::size_t used = used_.size();
    for (std::size_t age = 1; age <= used; age = age < 8 ? age + 1 : 2 * age)
      probes.push_back(used_[used - age]);
    FUZZ_CHECK(model_.Difference(table_, probes).empty());
  }

  THashTableBig& table_;
  OneBucketModel model_;
  FuzzInput& input_;
  std::vector<std::string> used_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  // A new table each time, so that its bucket starts as the model's does.
  THashTableBig table(16);
  Sequence(table, input).Run();
  return 0;
}
