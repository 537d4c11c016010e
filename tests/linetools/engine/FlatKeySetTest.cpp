// The flat key set: exactly the keys added are held, through its growth and up to its budget.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "linetools/engine/FlatKeySet.h"

namespace {

using lineengine::FlatKeySet;

// 64 MiB, or 67,108,864 bytes: the budget of the tests whose keys must fit, so that a refusal
// there can't be put down to lack of room.
constexpr std::uint64_t kRoomy = std::uint64_t{64} << 20;

TEST(FlatKeySet, HoldsExactlyTheKeysAdded) {
  const std::string longKey(100, 'k');
  // The NUL key is given its length, since a view made from the bare literal would end at the NUL
  // and be "x". The views borrow their bytes, so longKey has to outlive this list.
  const std::vector<std::string_view> added = {
      "a",     "ab", "abc", "abcdefghijklmnop", "abcdefghijklmnopq", std::string_view("x\0y", 3),
      longKey, "a",  // a repeat changes nothing
  };
  FlatKeySet keys(kRoomy);
  ASSERT_TRUE(keys.Add(added));
  struct Case {
    std::string_view key;
    bool held;
  };
  // Near misses of the 100-byte key: one byte more, and the same length with a different last
  // byte. Both are named strings because the cases keep views, which would dangle on a temporary.
  const std::string longer = longKey + "k";
  const std::string lastByte = longKey.substr(0, 99) + "j";
  const Case cases[] = {
      {"a", true},
      {"abc", true},
      {"abcdefghijklmnopq", true},
      {std::string_view("x\0y", 3), true},
      {longKey, true},
      {"", false},
      {"b", false},
      {"abcd", false},
      {"abcdefghijklmno", false},
      {"x", false},
      {std::string_view("x\0z", 3), false},
      {longer, false},
      {lastByte, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    EXPECT_EQ(keys.Holds(c.key), c.held);
  }
}

TEST(FlatKeySet, GrowsPastItsFirstSlotsAndAsExpected) {
  // With 0 the set must grow as the keys come; 50,000 is more than the 40,000 keys that follow.
  for (const std::size_t expected : {std::size_t{0}, std::size_t{50'000}}) {
    SCOPED_TRACE(expected);
    FlatKeySet keys(kRoomy);
    keys.Expect(expected);
    std::vector<std::string> owned;
    // Even numbers alone, key0 to key79998, so that each odd number is a close neighbour that must
    // be reported absent.
    for (int i = 0; i < 40'000; ++i) owned.push_back("key" + std::to_string(i * 2));
    for (std::size_t from = 0; from < owned.size(); from += 1000) {
      const std::vector<std::string_view> batch(owned.begin() + from, owned.begin() + from + 1000);
      ASSERT_TRUE(keys.Add(batch));
    }
    for (int i = 0; i < 80'000; ++i)
      ASSERT_EQ(keys.Holds("key" + std::to_string(i)), i % 2 == 0) << i;
  }
}

// Threads that file the same keys at once: each key is held once, and the set, counted right
// after, grows as usual when keys are added one thread at a time afterwards.
TEST(FlatKeySet, FilledBySeveralThreadsAtOnceHoldsEachKeyOnce) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 30'000;
  std::vector<std::string> owned;
  for (int i = 0; i < kKeys; ++i) owned.push_back("key" + std::to_string(i * 3));
  FlatKeySet keys(kRoomy);
  ASSERT_TRUE(keys.Expect(kKeys));
  std::vector<std::thread> threads;
  // Chars rather than vector<bool>, which packs its elements into shared words: threads setting
  // neighbouring elements would then race.
  std::vector<char> added(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest may go by reference,
    // as the threads are joined before those locals end.
    threads.emplace_back([&, t] {
      FlatKeySet::SharedFill fill(keys);
      // Each key comes from two threads, in batches that start at different keys.
      bool fine = true;
      // Thread t adds 15,000 keys in 30 batches from index t * 997, odd threads half the keys
      // further on, wrapping at 30,000. Thread 0 takes 0 to 14,999 and thread 2 takes 1,994 to
      // 16,993, so they meet on 1,994 to 14,999. Together the four reach every key.
      for (int from = t * 997 % kKeys, done = 0; done < kKeys / 2; done += 500) {
        std::vector<std::string_view> batch;
        for (int i = 0; i < 500; ++i)
          batch.push_back(
              owned[static_cast<std::size_t>((from + done + i + (t % 2) * kKeys / 2) % kKeys)]);
        fine = fine && fill.Add(batch);
      }
      added[static_cast<std::size_t>(t)] = fine;
    });
  }
  // The flags and the set are read only once all threads have ended; before that the reads would
  // race with the fills.
  for (std::thread& thread : threads) thread.join();
  for (const char fine : added) EXPECT_TRUE(fine);
  std::vector<std::string> later;
  for (int i = 0; i < 3 * kKeys; ++i) later.push_back("later" + std::to_string(i));
  ASSERT_TRUE(keys.Add(std::vector<std::string_view>(later.begin(), later.end())));
  for (int i = 0; i < 3 * kKeys; ++i) {
    ASSERT_EQ(keys.Holds("key" + std::to_string(i)), i % 3 == 0) << i;
    ASSERT_TRUE(keys.Holds(later[static_cast<std::size_t>(i)])) << i;
  }
}

TEST(FlatKeySet, RefusesKeysPastItsBudgetWhenFilledAtOnce) {
  // 256 KiB, or 262,144 bytes. The 5,000 keys have 32 to 35 bytes each, 173,890 in all, so their
  // text alone would fit: the refusal depends on the budget covering more than text.
  FlatKeySet keys(std::uint64_t{256} << 10);
  ASSERT_TRUE(keys.Expect(5'000));
  std::vector<std::string> owned;
  for (int i = 0; i < 5'000; ++i)
    owned.push_back("a longer key than most, number " + std::to_string(i));
  FlatKeySet::SharedFill fill(keys);
  EXPECT_FALSE(fill.Add(std::vector<std::string_view>(owned.begin(), owned.end())));
}

TEST(FlatKeySet, RefusesKeysPastItsBudget) {
  FlatKeySet keys(std::uint64_t{256} << 10);
  std::vector<std::string> owned;
  // These keys hold 788,890 bytes of text, about three times the budget, and come in one batch
  // with no Expect before it.
  for (int i = 0; i < 100'000; ++i) owned.push_back("key" + std::to_string(i));
  const std::vector<std::string_view> all(owned.begin(), owned.end());
  EXPECT_FALSE(keys.Add(all));
}

}  // namespace
