// The tables: bucket choice, bucket order through Keys, growth, statistics and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hashtable/HashTable.h"

namespace {

// Drives the two string tables through their public calls and checks the results against fixed
// bucket numbers, sorted copies of the input or exact statistics text. SameBucketKey makes as many
// colliding keys as a case needs, which is how one bucket is filled past the point where a
// THashTable grows, while a THashTableBig keeps its 1048576 buckets. AllKeys reads a table back in
// walk order, bucket by bucket. Tag turns small numbers into object pointers that are compared but
// not dereferenced; the numbers used start at 1, because ObjectOf answers null for an absent key.
void* Tag(int n) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

// 40-byte keys whose sampled bytes (even positions up to 38) are equal share a bucket in every
// table; `n` is spread over odd positions, which neither hash reads.
std::string SameBucketKey(int n) {
  std::string key(40, 'q');
  // Writes n in base 26, lowest digit first, into the 19 odd positions 1 to 37. For n = 27
  // positions 1 and 3 become 'b' and the rest 'a'. Distinct n give distinct keys, but byte order
  // follows n only below 26: key 26 has 'a' at position 1 and 'b' at 3, so it sorts before key 1.
  for (int position = 1; position < 39; position += 2, n /= 26)
    key[position] = static_cast<char>('a' + n % 26);
  return key;
}

std::vector<std::string> AllKeys(THashTable& table) {
  std::vector<std::string> keys;
  const int count = table.Count();
  // Copies each key, so the list stays valid when the table changes afterwards.
  for (int i = 0; i < count; ++i) keys.emplace_back(table.Keys(i));
  return keys;
}

TEST(HashTableBig, HashOfKnownKeys) {
  THashTableBig table(16);
  // Short keys can be worked out by hand as hash * 15 + byte: "abc" gives (97 * 15 + 98) * 15 + 99
  // = 23394. The last two keys have 40 bytes and differ only at position 39, which is not sampled,
  // so they share a bucket.
  struct Case {
    std::string key;
    int bucket;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"abc", 23394},
      {"hello world", 977348},
      {"123456789", 638517},
      {"abcdefghijklmnopqrstuvwxyz012345", 305653},
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", 42985},
      {"abcdefghijklmnopqrstuvwxyz0123456789ABC\xFF", 42985},
  };
  for (const Case& c : cases) EXPECT_EQ(table.HashOf(c.key), c.bucket) << c.key;
}

// Short keys are hashed a word at a time: every length below the sampling threshold, with bytes
// above 0x7F in each place of a word, and 0xFF bytes around the key that must not count.
TEST(HashTableBig, ShortKeysHashAsOneByteAtATime) {
  std::string buffer(64, '\xFF');
  // Lengths must rise: each pass writes only the first `length` bytes, so those after the key
  // still hold 0xFF from the buffer's construction.
  for (std::size_t length = 0; length < 32; ++length) {
    for (unsigned seed : {1u, 7u, 200u}) {
      for (std::size_t i = 0; i < length; ++i)
        buffer[8 + i] = static_cast<char>((seed * (i + 3) * 37 + i * i) & 0xFF);
      const std::string_view key(buffer.data() + 8, length);
      // Unsigned overflow is harmless here: it wraps at 2^32, and the bucket is the low 20 bits,
      // which wrapping leaves unchanged.
      uint32_t hash = 0;
      for (unsigned char byte : key) hash = hash * 15 + byte;
      EXPECT_EQ(THashTableBig::BucketOf(key), static_cast<int>(hash & 0xFFFFF))
          << "length " << length << " seed " << seed;
    }
  }
}

TEST(HashTableBig, HashSamplesLikeTheCrc) {
  THashTableBig table(16);
  // Sampling starts at 32 bytes. At 31 the final byte still counts; at 32 a change at position 1
  // or 31 goes unnoticed, while one at position 30 moves the key.
  std::string key31(31, 'x');
  std::string changed31 = key31;
  changed31[30] = 'y';
  EXPECT_NE(table.HashOf(key31), table.HashOf(changed31));

  const std::string key32(32, 'x');
  std::string odd = key32, last = key32, even = key32;
  odd[1] = last[31] = even[30] = 'y';
  EXPECT_EQ(table.HashOf(key32), table.HashOf(odd));
  EXPECT_EQ(table.HashOf(key32), table.HashOf(last));
  EXPECT_NE(table.HashOf(key32), table.HashOf(even));
}

TEST(HashTableBig, KeysDifferingOnlyInTheLastByteShareABucketInByteOrder) {
  THashTableBig table(16);
  const std::string base = "abcdefghijklmnopqrstuvwxyz0123456789ABC";
  // The base has 39 bytes, so the added byte lands at unsampled position 39. The larger byte goes
  // in first, so arrival order would fail, and so would signed comparison, where 0x90 is negative
  // and sorts before 'D'.
  table.Add(base + "\x90", nullptr);
  table.Add(base + "D", nullptr);
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Keys(0), base + "D");
  EXPECT_EQ(table.Keys(1), base + "\x90");
}

TEST(HashTableBig, NewTableIsEmptyAndOutOfRangeKeysAreEmpty) {
  THashTableBig table(16);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Keys(-1), "");
  EXPECT_EQ(table.Keys(0), "");
  EXPECT_EQ(table.BucketCount(), 1048576);
  EXPECT_EQ(table.BucketCapacity(12345), 16);
  EXPECT_EQ(table.Statistics(), "Count:0; Buckets:1048576; Max:0; Min:0; Spare:1048576; Rehash:0");
}

TEST(HashTableBig, AddOfAPresentKeyOnlyReplacesItsObject) {
  THashTableBig table(16);
  for (const char* key : {"x", "abc", "hello world"}) table.Add(key, nullptr);
  // The index is taken before the second add, to show that replacing the object does not move the
  // key.
  const int index = table.IndexOf("abc");
  table.Add("abc", Tag(9));
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.IndexOf("abc"), index);
  EXPECT_EQ(table.ObjectOf("abc"), Tag(9));
  EXPECT_EQ(table.ObjectOf("absent"), nullptr);
  EXPECT_EQ(table.IndexOf("absent"), -1);
}

TEST(HashTableBig, KeysWalkIsBucketOrderAndIndexOfAgrees) {
  THashTableBig table(16);
  std::vector<std::string> keys = {"",          "a",   "A",       "b", "abc", "hello world",
                                   "123456789", " x ", "\xB0\xA1"};
  for (int i = 0; i < 3000; ++i)
    keys.push_back("user" + std::to_string(i * 7919) + "@mail.example");
  for (int i = 0; i < 20; ++i) keys.push_back(SameBucketKey(i));
  for (const std::string& key : keys) table.Add(key, nullptr);
  for (const std::string& key : keys) table.Add(key, nullptr);  // again: nothing changes

  std::vector<std::string> expected = keys;
  // Bucket number decides first and bytes only break ties, so the walk as a whole is not
  // alphabetical.
  std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
    const int ha = table.HashOf(a), hb = table.HashOf(b);
    return ha != hb ? ha < hb : TBucket::CompareStrings(a, b) < 0;
  });
  EXPECT_EQ(AllKeys(table), expected);
  for (int i = 0; i < table.Count(); ++i) EXPECT_EQ(table.IndexOf(table.Keys(i)), i);
  // Keys read out of order give the same answers as a walk.
  EXPECT_EQ(table.Keys(table.Count() - 1), expected.back());
  EXPECT_EQ(table.Keys(1), expected[1]);
  EXPECT_EQ(table.Keys(0), expected[0]);
}

TEST(HashTableBig, KeysConvertToStrings) {
  THashTableBig table(16);
  table.Add("line", nullptr);
  // Copy-initialization needs an implicit conversion, which std::string_view does not offer, so
  // the type Keys returns has to supply one. The next line covers explicit construction.
  std::string copy = table.Keys(0);
  const std::string direct(table.Keys(0));
  EXPECT_EQ(copy, "line");
  EXPECT_EQ(direct, "line");
}

TEST(HashTableBig, ClearEmptiesAndReleasesOnlyBucketsThatHeldKeys) {
  THashTableBig table(16);
  table.Add("abc", nullptr);
  table.Add("a", nullptr);
  table.Delete("a");  // bucket 97 held a key but is empty when cleared
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.BucketCount(), 1048576);
  // 23394 is the bucket of "abc", the only one still holding a key at Clear, so only its storage
  // goes; the others keep their initial capacity of 16.
  EXPECT_EQ(table.BucketCapacity(23394), 0);
  EXPECT_EQ(table.BucketCapacity(97), 16);
  EXPECT_EQ(table.BucketCapacity(5), 16);
  EXPECT_FALSE(table.Exists("abc"));
  table.Add("abc", nullptr);  // a released bucket grows again from nothing
  EXPECT_EQ(table.BucketCapacity(23394), 4);
  EXPECT_EQ(AllKeys(table), std::vector<std::string>{"abc"});
}

TEST(HashTableBig, StatisticsCountsFill) {
  THashTableBig table(16);
  for (const char* key : {"a", "abc", "hello world"}) table.Add(key, nullptr);
  // The keys fall in buckets 97, 23394 and 977348, so the fullest holds one and 1048576 - 3 =
  // 1048573 are spare.
  EXPECT_EQ(table.Statistics(), "Count:3; Buckets:1048576; Max:1; Min:0; Spare:1048573; Rehash:0");
}

TEST(HashTableBig, ACrowdedBucketStaysOneBucket) {
  THashTableBig table(16);
  for (int i = 0; i < 1000; ++i) table.Add(SameBucketKey(i), Tag(i + 1));
  EXPECT_EQ(table.Count(), 1000);
  EXPECT_EQ(table.RehashCount(), 0);
  EXPECT_EQ(table.BucketCount(), 1048576);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(table.ObjectOf(SameBucketKey(i)), Tag(i + 1));
  EXPECT_EQ(table.BucketSize(table.HashOf(SameBucketKey(0))), 1000);
  EXPECT_EQ(table.Statistics(),
            "Count:1000; Buckets:1048576; Max:1000; Min:0; Spare:1048575; Rehash:0");
}

TEST(HashTableBig, DeleteRemovesPresentKeysOnly) {
  THashTableBig table(16);
  for (const char* key : {"a", "b", "c"}) table.Add(key, nullptr);
  table.Delete("b");
  table.Delete("absent");
  EXPECT_EQ(AllKeys(table), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(table.Exists("b"));
}

TEST(HashTableBig, UnsortedModeStoresDuplicatesUntilSortedAgain) {
  THashTableBig table(16);
  table.SetUnsorted(true);
  for (int i : {3, 1, 3, 2}) table.Add(SameBucketKey(i), Tag(i));
  EXPECT_EQ(table.Count(), 4);
  // All four keys share a bucket; otherwise the walk would show bucket order and hide the order of
  // arrival.
  EXPECT_EQ(AllKeys(table), (std::vector<std::string>{SameBucketKey(3), SameBucketKey(1),
                                                      SameBucketKey(3), SameBucketKey(2)}));
  EXPECT_TRUE(table.Exists(SameBucketKey(2)));
  table.SetUnsorted(false);
  // Sorting again reorders the entries but does not merge them: both copies of key 3 remain.
  EXPECT_EQ(AllKeys(table), (std::vector<std::string>{SameBucketKey(1), SameBucketKey(2),
                                                      SameBucketKey(3), SameBucketKey(3)}));
}

TEST(HashTableBig, LongAndShortKeysKeepTheirOrderOfArrival) {
  THashTableBig table(16);
  const std::string longKey(5000, 'L');
  table.Add("short", Tag(1));
  table.Add(longKey, Tag(2));
  table.Add("short", Tag(3));
  table.Add(longKey, Tag(4));
  EXPECT_EQ(table.ObjectOf("short"), Tag(3));
  EXPECT_EQ(table.ObjectOf(longKey), Tag(4));
  EXPECT_EQ(table.Count(), 2);
}

TEST(HashTableBig, AddingAKeyTakenFromTheTableItself) {
  THashTableBig table(16);
  table.Add("abc", nullptr);
  // The argument may view the table's own key bytes, so the add must cope with a key it already
  // stores. It leaves one entry; AddDuplicate then makes the second.
  table.Add(table.Keys(0), nullptr);
  table.AddDuplicate(table.Keys(0), nullptr);
  EXPECT_EQ(AllKeys(table), (std::vector<std::string>{"abc", "abc"}));
}

TEST(HashTable, BucketCountIsClamped) {
  struct Case {
    int requested, actual;
  } cases[] = {{100, 256}, {-1, 256}, {256, 256}, {65536, 65536}, {5000000, 1048576}};
  for (const Case& c : cases)
    EXPECT_EQ(THashTable(c.requested, 16).BucketCount(), c.actual) << c.requested;
}

TEST(HashTable, CrcBuckets) {
  THashTable small(256, 16);
  // The smaller count keeps the low bits of the same hash for this key: 61642 = 240 * 256 + 202.
  EXPECT_EQ(small.HashOf("abc"), 202);
  EXPECT_EQ(small.HashOf(""), 123);
  EXPECT_EQ(THashTable(65536, 16).HashOf("abc"), 61642);
}

TEST(HashTable, ACrowdedBucketGrowsTheTableTwiceThenNoMore) {
  THashTable table(256, 16);
  for (int i = 0; i < 129; ++i) table.Add(SameBucketKey(i), Tag(i + 1));
  EXPECT_EQ(table.BucketCount(), 256);
  EXPECT_EQ(table.RehashCount(), 0);

  table.Add(SameBucketKey(129), Tag(130));  // from 129 to 130 keys
  EXPECT_EQ(table.BucketCount(), 65536);
  EXPECT_EQ(table.RehashCount(), 1);  // spreading 130 keys into one bucket started no second rehash
  // Looked up after the rehash, since a key's bucket number depends on the bucket count.
  const int crowded = table.HashOf(SameBucketKey(0));
  // The modulo wraps to bucket 0 if the crowded bucket is the last one. The neighbour shows that
  // buckets made by a rehash start with capacity 2, not the constructor's 16.
  EXPECT_EQ(table.BucketCapacity((crowded + 1) % table.BucketCount()), 2);
  EXPECT_EQ(table.Count(), 130);
  for (int i = 0; i < 130; ++i) ASSERT_EQ(table.ObjectOf(SameBucketKey(i)), Tag(i + 1));

  table.Add("spread", nullptr);
  // Brings the crowded bucket to 131 keys. By now the table has grown again, to its largest size,
  // so the adds that follow cannot trigger another rehash.
  table.Add(SameBucketKey(130), nullptr);
  EXPECT_EQ(table.BucketCount(), 1048576);
  EXPECT_EQ(table.RehashCount(), 2);
  for (int i = 131; i < 300; ++i) table.Add(SameBucketKey(i), nullptr);
  EXPECT_EQ(table.BucketCount(), 1048576);
  EXPECT_EQ(table.RehashCount(), 2);
  EXPECT_EQ(table.Count(), 301);
  EXPECT_TRUE(table.Exists("spread"));
  for (int i = 0; i < table.Count(); ++i) ASSERT_EQ(table.IndexOf(table.Keys(i)), i);
}

TEST(HashTable, AddDuplicateOfThe129thKeyAsksForARehash) {
  THashTable table(256, 16);
  for (int i = 0; i < 128; ++i) table.AddDuplicate(SameBucketKey(0), nullptr);
  EXPECT_EQ(table.RehashCount(), 0);
  // AddDuplicate asks at the 129th key, one earlier than Add, which grows the table at the 130th.
  // Identical keys cannot be spread, so this also shows the rehash ends with the bucket as full as
  // before.
  table.AddDuplicate(SameBucketKey(0), nullptr);
  EXPECT_EQ(table.RehashCount(), 1);
  EXPECT_EQ(table.Count(), 129);
}

TEST(HashTable, AnUnsortedTableStaysUnsortedThroughARehash) {
  THashTable table(256, 16);
  table.SetUnsorted(true);
  table.Add("k", nullptr);
  table.Add("k", nullptr);
  for (int i = 0; i < 200; ++i) table.Add(SameBucketKey(i), nullptr);
  ASSERT_GT(table.RehashCount(), 0);
  table.Add("k", nullptr);
  // 2 + 200 + 1 entries. A table that had turned sorted would have merged the copies of "k"
  // instead of appending the third.
  EXPECT_EQ(table.Count(), 203);
  table.SetUnsorted(false);
  const std::vector<std::string> keys = AllKeys(table);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "k"), 3);
}

TEST(HashTable, KeyCountStopsPastWhatAnIntHolds) {
  EXPECT_EQ(hashtable_detail::KeyCount(0), 0);
  EXPECT_EQ(hashtable_detail::KeyCount(INT_MAX), INT_MAX);
  // The first total would turn negative in an int; the second is 2^32, whose low 32 bits are zero,
  // so a check made after narrowing would let it through.
  for (const int64_t total : {int64_t{INT_MAX} + 1, int64_t{UINT32_MAX} + 1})
    EXPECT_THROW(hashtable_detail::KeyCount(total), std::length_error) << total;
}

TEST(HashTable, ResizeBelowOneIsAnAssertionFailureThatChangesNothing) {
  THashTable table(256, 16);
  table.Add("abc", nullptr);
  try {
    table.Resize(0, 2);
    FAIL() << "no failure";
  } catch (const EAssertionFailed& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find("Assertion failure"), std::string::npos) << message;
    // Only the source file name and the start of the line text are matched, so edits that shift
    // the assertion do not break this.
    EXPECT_NE(message.find("HashTable.cpp, line "), std::string::npos) << message;
  }
  EXPECT_EQ(table.BucketCount(), 256);
  EXPECT_EQ(AllKeys(table), std::vector<std::string>{"abc"});
}

}  // namespace
