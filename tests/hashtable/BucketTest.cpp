// The bucket: byte order, binary search, insertion, growth, modes and index errors.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hashtable/HashTable.h"

namespace {

// CompareStrings may return any magnitude, such as -3 or 4, so tests that care only about order
// reduce it to -1, 0 or 1.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

std::vector<std::string> KeysOf(const TBucket& bucket) {
  std::vector<std::string> keys;
  for (int i = 0; i < bucket.Count(); ++i) keys.emplace_back(bucket.Get(i));
  return keys;
}

// The number is not padded, so numeric order is not key order: "k10" sorts before "k2".
std::string NumberedKey(int n) {
  std::string key = "k";  // appended rather than "k" + ...: that trips a false -Wrestrict in GCC 12
  key += std::to_string(n);
  return key;
}

// The pointer only carries a number to compare with and must not be dereferenced.
void* Tag(int n) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

TEST(Bucket, CompareStringsOrdersUnsignedBytesShorterFirst) {
  struct Case {
    std::string a, b;
    // "\xB0" sorts after "A" only when bytes compare as unsigned; as a signed char it would be
    // negative. The explicit length 3 keeps the zero byte and the "b" after it, which a plain
    // literal would lose.
    int sign;
  } cases[] = {
      {"A", "a", -1},     {"ab", "abc", -1},
      {"abc", "ab", 1},   {"\xB0", "A", 1},
      {"a\xB0", "aA", 1}, {"abc", "abc", 0},
      {"", "", 0},        {"", "x", -1},
      {"x", "", 1},       {std::string("a\0b", 3), "a", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sign(TBucket::CompareStrings(c.a, c.b)), c.sign) << c.a << " / " << c.b;
  // When one string is a prefix of the other, the result is the difference in length: 0 - 3 and 4
  // - 0.
  EXPECT_EQ(TBucket::CompareStrings("", "abc"), -3);
  EXPECT_EQ(TBucket::CompareStrings("abcd", ""), 4);
}

TEST(Bucket, FindGivesTheInsertionPointOrTheEqualEntry) {
  TBucket empty(16);
  // Starting from -1 shows that Find writes the index even when it finds nothing.
  int index = -1;
  EXPECT_FALSE(empty.Find("x", index));
  EXPECT_EQ(index, 0);

  TBucket bucket(16);
  bucket.AddObject("d", nullptr);
  bucket.AddObject("b", nullptr);
  // The bucket holds "b", "d" in that order, so "c" belongs at 1 and "e" at 2, which equals the
  // count and means appending.
  struct Case {
    const char* key;
    bool found;
    int index;
  } cases[] = {{"a", false, 0}, {"b", true, 0}, {"c", false, 1}, {"d", true, 1}, {"e", false, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(bucket.Find(c.key, index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
    EXPECT_EQ(bucket.IndexOf(c.key), c.found ? c.index : -1) << c.key;
  }
}

TEST(Bucket, SortedAddKeepsOrderAndReplacesTheObjectOfAPresentKey) {
  TBucket bucket(16);
  for (const char* key : {"b", "a", "B", "ab", "\xB0\xA1", "abc"}) bucket.AddObject(key, nullptr);
  EXPECT_EQ(KeysOf(bucket), (std::vector<std::string>{"B", "a", "ab", "abc", "b", "\xB0\xA1"}));

  // A present key gives back its existing position, 2 after "B" and "a", and the count stays at 6.
  EXPECT_EQ(bucket.AddObject("ab", Tag(7)), 2);
  EXPECT_EQ(bucket.Count(), 6);
  EXPECT_EQ(bucket.IndexOf("ab"), 2);
  EXPECT_EQ(bucket.GetObject(2), Tag(7));
  EXPECT_EQ(bucket.GetObject(1), nullptr);
}

TEST(Bucket, UnsortedModeAppendsEqualKeysAndFindsTheFirst) {
  TBucket bucket(16);
  bucket.SetSorted(false);
  EXPECT_EQ(bucket.AddObject("b", Tag(1)), 0);
  EXPECT_EQ(bucket.AddObject("a", Tag(2)), 1);
  EXPECT_EQ(bucket.AddObject("b", Tag(3)), 2);
  EXPECT_EQ(bucket.Count(), 3);
  EXPECT_EQ(bucket.IndexOf("b"), 0);
  EXPECT_EQ(bucket.IndexOf("c"), -1);

  bucket.SetSorted(true);  // sorts, keeping both equal keys
  EXPECT_EQ(KeysOf(bucket), (std::vector<std::string>{"a", "b", "b"}));
  // The object moves with its key: "a" was added second with Tag(2) and now stands first.
  EXPECT_EQ(bucket.GetObject(0), Tag(2));
  bucket.SetSorted(false);  // leaves the order as it is
  EXPECT_EQ(KeysOf(bucket), (std::vector<std::string>{"a", "b", "b"}));
}

TEST(Bucket, CapacityGrowsByTheGrowthRule) {
  // A full bucket grows by 4 up to capacity 8, by 16 up to 64, and by a quarter, rounded down,
  // above that: 8 becomes 12, 12 becomes 28, 64 becomes 80, and 125 becomes 125 + 31 = 156.
  struct Case {
    int initial;
    std::vector<int> steps;
  } cases[] = {
      {16, {32, 48, 64, 80, 100, 125, 156}},
      {0, {4, 8, 12, 28, 44, 60, 76, 95}},
      {-5, {4, 8}},
  };
  for (const Case& c : cases) {
    TBucket bucket(c.initial);
    EXPECT_EQ(bucket.Capacity(), std::max(c.initial, 0));
    std::vector<int> seen;
    // The keys must be distinct, since adding a present key to a sorted bucket only replaces its
    // object and would never fill it.
    for (int i = 0; seen.size() < c.steps.size(); ++i) {
      const int before = bucket.Capacity();
      bucket.AddObject(NumberedKey(i), nullptr);
      if (bucket.Capacity() != before) seen.push_back(bucket.Capacity());
    }
    EXPECT_EQ(seen, c.steps) << c.initial;
  }
}

TEST(Bucket, DeleteKeepsCapacityAndClearReleasesOnlyABucketWithKeys) {
  TBucket bucket(16);
  // The 17th key is the first that does not fit in 16, which raises the capacity to 32.
  for (int i = 0; i < 17; ++i) bucket.AddObject(NumberedKey(i), nullptr);
  ASSERT_EQ(bucket.Capacity(), 32);
  bucket.Delete(0);
  EXPECT_EQ(bucket.Count(), 16);
  EXPECT_EQ(bucket.Capacity(), 32);
  EXPECT_EQ(bucket.IndexOf("k0"), -1);
  EXPECT_EQ(bucket.IndexOf("k1"), 0);

  bucket.Clear();
  EXPECT_EQ(bucket.Count(), 0);
  EXPECT_EQ(bucket.Capacity(), 0);

  TBucket empty(16);
  empty.Clear();
  EXPECT_EQ(empty.Capacity(), 16);
}

// Deleting closes the gap in the block's key bytes, and growing moves those bytes whole: keys
// of one- and two-byte lengths, deleted at the front, inside and at the end, then enough adds to
// grow the block several times, must all read back as a sorted list would hold them.
TEST(Bucket, KeysStayIntactThroughDeletesAndGrowth) {
  struct Case {
    const char* name;
    std::function<int(int count)> victim;
  } cases[] = {
      {"first", [](int) { return 0; }},
      {"middle", [](int count) { return count / 2; }},
      {"last", [](int count) { return count - 1; }},
  };
  for (const Case& c : cases) {
    TBucket bucket(0);
    std::set<std::string> model;
    for (int i = 0; i < 60; ++i) {
      // 7 and 60 share no factor, so the 60 numbers each come once but out of order: 0, 7, 14 and
      // so on.
      std::string key = NumberedKey(i * 7 % 60);
      if (i % 3 == 0)
        key.append(static_cast<std::size_t>(120 + i), static_cast<char>('a' + i % 26));
      bucket.AddObject(key, Tag(i));
      model.insert(key);
      // One key goes after every four added, so the bucket still gains three a round and keeps
      // growing between deletions.
      if (i % 4 == 3) {
        const int victim = c.victim(bucket.Count());
        // The model must drop the key first, because after the bucket's Delete the same index
        // names another key or none.
        model.erase(std::string(bucket.Get(victim)));
        bucket.Delete(victim);
      }
      ASSERT_EQ(KeysOf(bucket), std::vector<std::string>(model.begin(), model.end()))
          << c.name << " after key " << i;
    }
  }
}

TEST(Bucket, IndexErrorsNameTheIndex) {
  TBucket bucket(4);
  bucket.AddObject("a", nullptr);
  bucket.AddObject("b", nullptr);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"Get", [&] { bucket.Get(5); }, "List index out of bounds (5)"},
      {"Get", [&] { bucket.Get(-1); }, "List index out of bounds (-1)"},
      {"GetObject", [&] { bucket.GetObject(2); }, "List index out of bounds (2)"},
      {"PutObject", [&] { bucket.PutObject(2, nullptr); }, "List index out of bounds (2)"},
      {"Delete", [&] { bucket.Delete(2); }, "List index out of bounds (2)"},
      {"InsertItem", [&] { bucket.InsertItem(3, "c", nullptr); }, "List index out of bounds (3)"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " did not throw";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  EXPECT_EQ(bucket.Count(), 2);
}

TEST(Bucket, KeepsLongKeysAndKeysTakenFromItself) {
  TBucket bucket(16);
  const std::string huge(3 << 20, 'h');
  bucket.AddObject(huge, Tag(1));
  bucket.AddObject("short", nullptr);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the 3 MiB key.
  EXPECT_TRUE(bucket.Get(0) == huge);  // "hh..." sorts before "short"
  EXPECT_EQ(bucket.GetObject(0), Tag(1));

  TBucket copy(0);
  copy.AddObject("abc", nullptr);
  // Inserting a view of its own key while it grows must not read freed storage.
  for (int i = 0; i < 40; ++i) copy.InsertItem(copy.Count(), copy.Get(0), nullptr);
  // InsertItem places the key at the given index without looking for an equal one, so all 41
  // copies remain.
  for (int i = 0; i < copy.Count(); ++i) EXPECT_EQ(copy.Get(i), "abc");
}

}  // namespace
