// The flat key set: exactly the keys added are held, through its growth and up to its budget.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "linetools/engine/FlatKeySet.h"

namespace {

using lineengine::FlatKeySet;

constexpr std::uint64_t kRoomy = std::uint64_t{64} << 20;

TEST(FlatKeySet, HoldsExactlyTheKeysAdded) {
  const std::string longKey(100, 'k');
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
  for (const std::size_t expected : {std::size_t{0}, std::size_t{50'000}}) {
    SCOPED_TRACE(expected);
    FlatKeySet keys(kRoomy);
    keys.Expect(expected);
    std::vector<std::string> owned;
    for (int i = 0; i < 40'000; ++i) owned.push_back("key" + std::to_string(i * 2));
    for (std::size_t from = 0; from < owned.size(); from += 1000) {
      const std::vector<std::string_view> batch(owned.begin() + from, owned.begin() + from + 1000);
      ASSERT_TRUE(keys.Add(batch));
    }
    for (int i = 0; i < 80'000; ++i)
      ASSERT_EQ(keys.Holds("key" + std::to_string(i)), i % 2 == 0) << i;
  }
}

TEST(FlatKeySet, RefusesKeysPastItsBudget) {
  FlatKeySet keys(std::uint64_t{256} << 10);
  std::vector<std::string> owned;
  for (int i = 0; i < 100'000; ++i) owned.push_back("key" + std::to_string(i));
  const std::vector<std::string_view> all(owned.begin(), owned.end());
  EXPECT_FALSE(keys.Add(all));
}

}  // namespace
