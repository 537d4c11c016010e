// A bucket that turns crowded, run against a TBucket, which never does, over keys of every shape
// the sorting of waiting keys must order: common prefixes of any length, keys that are prefixes
// of others, the empty key, bytes 0x00 and 0xFF.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hashtable/BucketRef.h"
#include "hashtable/HashTable.h"

namespace {

using hashtable_detail::BlockArena;
using hashtable_detail::BucketHeader;
using hashtable_detail::BucketRef;
using hashtable_detail::BucketSpace;
using hashtable_detail::CrowdSet;

// A table's bucket without the table, so keys need not share a hash to share the bucket.
class TableBucket {
 public:
  BucketRef Ref() { return BucketRef(header_, space_); }
  // As the table switches its buckets.
  void SetSorted(bool sorted) {
    if (sorted == space_.Sorted) return;
    if (sorted)
      Ref().Sort();
    else
      Ref().Settle();
    space_.Sorted = sorted;
  }
  ~TableBucket() { Ref().ReleaseStorage(); }

 private:
  BlockArena arena_;
  CrowdSet crowds_;
  BucketSpace space_{&arena_, &crowds_, 16, true};
  BucketHeader header_{};
};

std::string ShapedKey(std::mt19937& random) {
  static const std::string bases[] = {"https://shop.example.com/catalog/item?ref=newsletter&id=",
                                      std::string(40, '\0'), std::string(40, '\xff'), "abc"};
  static const std::string bytes("ab\0\xff", 4);
  std::string key = bases[random() % 4].substr(0, random() % 60);
  for (unsigned extra = random() % 10; extra > 0; --extra) key += bytes[random() % bytes.size()];
  return key;
}

void ExpectSame(BucketRef crowded, const TBucket& plain, const std::string& where) {
  ASSERT_EQ(crowded.Count(), plain.Count()) << where;
  ASSERT_EQ(crowded.Capacity(), plain.Capacity()) << where;
  for (int i = 0; i < plain.Count(); ++i) {
    ASSERT_EQ(crowded.Get(i), plain.Get(i)) << where << " at " << i;
    ASSERT_EQ(crowded.GetObject(i), plain.GetObject(i)) << where << " at " << i;
  }
}

TEST(CrowdedBucket, EveryOperationMatchesAPlainBucket) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    TableBucket table;
    TBucket plain(16);
    for (int step = 0; step < 3000; ++step) {
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      const std::string key = ShapedKey(random);
      void* object = seed % 2 ? nullptr : reinterpret_cast<void*>(static_cast<intptr_t>(step % 7));
      BucketRef crowded = table.Ref();
      const unsigned choice = random() % 1000;
      if (choice < 80) {
        const int position = plain.IndexOf(key);
        ASSERT_EQ(crowded.IndexOf(key), position) << where;
        if (position >= 0) {
          crowded.Delete(position);
          plain.Delete(position);
        }
      } else if (choice < 120) {
        int plainIndex = -1;
        int crowdedIndex = -2;
        ASSERT_EQ(crowded.Find(key, crowdedIndex), plain.Find(key, plainIndex)) << where;
        ASSERT_EQ(crowdedIndex, plainIndex) << where;
        crowded.InsertItem(crowdedIndex, key, object);
        plain.InsertItem(plainIndex, key, object);
      } else if (choice < 160) {
        ASSERT_EQ(crowded.AddObject(key, object), plain.AddObject(key, object)) << where;
      } else if (choice < 200) {
        ASSERT_EQ(crowded.Contains(key), plain.IndexOf(key) >= 0) << where;
      } else if (choice < 210 && plain.Count() > 0) {
        const int index = static_cast<int>(random() % static_cast<unsigned>(plain.Count()));
        crowded.PutObject(index, object);
        plain.PutObject(index, object);
      } else if (choice < 214) {
        const bool sorted = random() % 2 == 0;
        table.SetSorted(sorted);
        plain.SetSorted(sorted);
      } else if (choice < 218) {
        crowded.Clear();
        plain.Clear();
      } else {
        // Runs of adds leave many keys waiting to be sorted.
        for (unsigned adds = random() % 8 == 0 ? random() % 100 : 0;; --adds) {
          const std::string added = adds == 0 ? key : ShapedKey(random);
          crowded.Add(added, object);
          plain.AddObject(added, object);
          if (adds == 0) break;
        }
      }
      if (random() % 300 == 0) ExpectSame(crowded, plain, where);
    }
    ExpectSame(table.Ref(), plain, "seed " + std::to_string(seed));
  }
}

// A crowded bucket keeps its records in chunks of its own, the first ones smaller: records that
// reach a chunk's end, are longer than a small chunk or span several chunks, and keys handed back
// that are views of the bucket's own records, which growing must not pull from under them.
TEST(CrowdedBucket, LongRecordsAndItsOwnKeysAddedBack) {
  const std::size_t lengths[] = {0,    1,     100,   1023,  1024,  2047,
                                 5000, 16383, 16384, 16385, 40000, 70000};
  TableBucket table;
  TBucket plain(16);
  std::mt19937 random(7);
  for (int step = 0; step < 1200; ++step) {
    std::string key = "key-" + std::to_string(random() % 2000);
    if (step % 25 == 0) key.resize(lengths[(step / 25) % std::size(lengths)], 'x');
    table.Ref().Add(key, nullptr);
    plain.AddObject(key, nullptr);
  }
  ExpectSame(table.Ref(), plain, "after adds");
  for (int round = 0; round < 300; ++round) {
    BucketRef crowded = table.Ref();
    const int index = static_cast<int>(random() % static_cast<unsigned>(plain.Count()));
    const std::string copy(plain.Get(index));
    crowded.InsertItem(index, crowded.Get(index), nullptr);
    plain.InsertItem(index, copy, nullptr);
    crowded.Add(crowded.Get(index), nullptr);
    ASSERT_EQ(crowded.AddObject(crowded.Get(index + 1), nullptr), plain.AddObject(copy, nullptr));
  }
  ExpectSame(table.Ref(), plain, "after keys added back");
}

}  // namespace
