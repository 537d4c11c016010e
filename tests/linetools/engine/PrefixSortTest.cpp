// The radix sort of keys by their leading bytes against a plain sort of the same keys: numbered
// names sharing long heads, keys shorter and longer than the twelve bytes held, high bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "linetools/engine/PrefixSort.h"

namespace {

// What the sorts ask for a key's bytes, by its number in the vector. It refers to the vector,
// which must outlive the sort. The two AskFor calls do nothing here, so the order must come out
// right without them.
struct Keys {
  const std::vector<std::string>& all;
  std::string_view Bytes(std::uint32_t key) const { return all[key]; }
  void AskForPlace(std::uint32_t) const {}
  void AskForBytes(std::uint32_t, std::size_t) const {}
};

std::vector<std::string> Sorted(const std::vector<std::string>& keys) {
  // Keys are handed over as their indexes; the strings never move, and the sorted items are turned
  // back into strings through item.key.
  const auto forEachKey = [&keys](const auto& visit) {
    for (std::uint32_t i = 0; i < keys.size(); ++i) visit(i);
  };
  os::PageArray<lineengine::PrefixItem> items;
  lineengine::SortKeysByPrefix(forEachKey, Keys{keys}, items);
  std::vector<std::string> sorted;
  for (const lineengine::PrefixItem& item : items) sorted.push_back(keys[item.key]);
  return sorted;
}

// The same keys sorted without being placed in groups first.
std::vector<std::string> SortedUngrouped(const std::vector<std::string>& keys) {
  std::vector<lineengine::PrefixItem> items;
  for (std::uint32_t i = 0; i < keys.size(); ++i)
    items.push_back(lineengine::PrefixItemOf(keys[i], i));
  lineengine::SortByPrefix(items.data(), items.size(), Keys{keys});
  std::vector<std::string> sorted;
  for (const lineengine::PrefixItem& item : items) sorted.push_back(keys[item.key]);
  return sorted;
}

TEST(PrefixSortTest, OrdersAsTheBytesDo) {
  // A fixed seed, so that a failing set of keys can be drawn again.
  std::mt19937 random(7);
  // "amir_brown" is 10 bytes, two short of the twelve held, and "amir_brown10" is exactly 12. Keys
  // from the 20-byte head or the 40 x's agree in all twelve, so later bytes must settle their
  // order. The \xff head must sort last, as bytes compare unsigned.
  const std::string heads[] = {"",
                               "a",
                               "amir_brown",
                               "amir_brown10",
                               "amir_brown1000@qq.ex",
                               "\xff\xfe",
                               std::string(40, 'x')};
  struct Case {
    const char* name;
    std::size_t keys;
  };
  const Case cases[] = {{"none", 0}, {"one", 1}, {"a few", 30}, {"many", 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys;
    while (keys.size() < c.keys) {
      std::string key = heads[random() % std::size(heads)];
      const unsigned tail = random() % 5;
      // Gives 1 to 255, so a tail never holds a NUL.
      for (unsigned i = 0; i < tail; ++i) key += static_cast<char>(1 + random() % 255);
      if (random() % 3 == 0) key += std::to_string(random() % 100000);
      if (!key.empty()) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    // Equal keys are neighbours after the sort, which unique needs. Dropping them leaves one right
    // order to compare with, though possibly fewer keys than the case asks for.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::string> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    EXPECT_EQ(Sorted(shuffled), keys);
    EXPECT_EQ(SortedUngrouped(shuffled), keys);
  }
}

}  // namespace
