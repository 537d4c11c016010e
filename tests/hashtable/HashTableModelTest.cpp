// Random operation sequences against the plain model of the table in HashTableModel.h.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hashtable/HashTable.h"
#include "tests/hashtable/HashTableModel.h"

namespace {

std::string RandomKey(std::mt19937& random) {
  static const std::string alphabet = std::string("abcAB \t\xB0\xA1", 9) + std::string(1, '\0');
  std::uniform_int_distribution<int> shape(0, 9);
  const int kind = shape(random);
  std::string key;
  if (kind == 9) {
    // Keys that crowd one bucket: only odd positions, which the hashes never read, differ.
    key.assign(40, 'q');
    for (int position = 1; position < 39; position += 2)
      key[position] = static_cast<char>('a' + random() % 26);
    return key;
  }
  const int length = kind == 0  ? 0
                     : kind < 7 ? 1 + static_cast<int>(random() % 6)
                                : 200 + static_cast<int>(random() % 400);
  for (int i = 0; i < length; ++i) key += alphabet[random() % alphabet.size()];
  return key;
}

// With `announce`, every key is first announced for a lookup, which must change nothing.
void RunSequence(THashTable& table, unsigned seed, int steps, bool announce = false) {
  std::mt19937 random(seed);
  hashtable_test::HashTableModel model(table);
  for (int step = 0; step < steps; ++step) {
    const std::string key = RandomKey(random);
    if (announce) table.PrefetchKey(key);
    void* object = reinterpret_cast<void*>(static_cast<intptr_t>(step % 3));
    switch (random() % 10) {
      case 0:
        table.Delete(key);
        model.Delete(key);
        break;
      case 1:
        ASSERT_EQ(table.Exists(key), model.Exists(key));
        ASSERT_EQ(table.ObjectOf(key), model.ObjectOf(key));
        break;
      case 2:
        if (random() % 400 == 0) {
          table.Clear();
          model.Clear();
        }
        break;
      default:
        table.Add(key, object);
        model.Add(key, object);
    }
    if (step % 97 == 0) {
      const int count =
          table.Count();  // first, so that the bucket count the model reads is current
      const std::vector<std::string_view> expected = model.Keys();
      ASSERT_EQ(count, static_cast<int>(expected.size()));
      for (int i = 0; i < table.Count(); ++i) {
        ASSERT_EQ(table.Keys(i), expected[static_cast<std::size_t>(i)])
            << "seed " << seed << " step " << step;
        ASSERT_EQ(table.IndexOf(expected[static_cast<std::size_t>(i)]), i);
      }
    }
  }
}

TEST(HashTableModel, BigTableMatchesTheModel) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    THashTableBig table(16);
    RunSequence(table, seed, 4000);
  }
}

TEST(HashTableModel, SmallTableMatchesTheModelThroughRehashes) {
  for (unsigned seed = 11; seed <= 13; ++seed) {
    THashTable table(256, 16);
    RunSequence(table, seed, 4000);
    EXPECT_GT(table.RehashCount(), 0) << "seed " << seed;
  }
}

TEST(HashTableModel, AnnouncedLookupsChangeNothing) {
  THashTableBig big(16);
  RunSequence(big, 21, 4000, /*announce=*/true);
  THashTable small(256, 16);
  RunSequence(small, 22, 4000, /*announce=*/true);
  EXPECT_GT(small.RehashCount(), 0);
}

// Keys of one bucket, many sharing long prefixes: enough of them that the bucket turns crowded.
std::string OneBucketKey(std::mt19937& random, std::string& last) {
  static const std::string bytes("ab\0\xff", 4);
  std::string unread = last;
  unread.resize(43, 'a');
  for (std::size_t position = random() % 43; position < unread.size(); ++position)
    unread[position] = bytes[random() % bytes.size()];
  last = unread;
  return hashtable_test::OneBucketKey(unread);
}

// Every operation, in sorted and unsorted mode, through the switch to crowded storage and back
// through Delete and Clear, must give what a plain sorted bucket gives; with objects (which
// crowded storage keeps in step with its keys) and without (as the line tools add).
TEST(HashTableModel, OneCrowdedBucketMatchesAPlainBucket) {
  for (unsigned seed = 31; seed <= 36; ++seed) {
    std::mt19937 random(seed);
    const bool objects = seed % 2 == 0;
    THashTableBig table(16);
    hashtable_test::OneBucketModel model(16);
    std::vector<std::string> used;
    std::string last;
    for (int step = 0; step < 2000; ++step) {
      const std::string key = !used.empty() && random() % 4 == 0 ? used[random() % used.size()]
                                                                 : OneBucketKey(random, last);
      used.push_back(key);
      void* object = objects ? reinterpret_cast<void*>(static_cast<intptr_t>(step % 5)) : nullptr;
      const unsigned choice = random() % 1000;
      if (choice < 100) {
        table.Delete(key);
        model.Delete(key);
      } else if (choice < 140) {
        table.AddDuplicate(key, object);
        model.AddDuplicate(key, object);
      } else if (choice < 145) {
        const bool unsorted = random() % 2 == 0;
        table.SetUnsorted(unsorted);
        model.SetUnsorted(unsorted);
      } else if (choice < 148) {
        table.Clear();
        model.Clear();
      } else {
        // Runs of adds leave many keys waiting to be sorted.
        for (unsigned adds = random() % 8 == 0 ? random() % 100 : 0;; --adds) {
          const std::string added = adds == 0 ? key : OneBucketKey(random, last);
          table.Add(added, object);
          model.Add(added, object);
          if (adds == 0) break;
        }
      }
      if (random() % 200 == 0 || step == 1999) {
        const std::vector<std::string> probes{key, OneBucketKey(random, last),
                                              used[random() % used.size()]};
        ASSERT_EQ(model.Difference(table, probes), "") << "seed " << seed << " step " << step;
      }
    }
  }
}

}  // namespace
