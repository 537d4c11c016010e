// A share's tally at the edge of what its entries hold: a key of 4 GiB - 1 bytes is held whole,
// a longer one is refused with the table's error instead of being cut to its low 32 bits. And a
// tally's results against a plain count of its lines, whatever size its table starts at.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hashtable/HashTable.h"
#include "linetools/engine/KeyTally.h"

namespace {

using lineengine::KeyTally;
using lineengine::Occurrences;
using lineengine::Order;
using lineengine::RunKind;
using lineengine::RunRequest;

// Anonymous pages never touched: the address space of a huge key at no memory.
class UntouchedBytes {
 public:
  explicit UntouchedBytes(std::size_t size) : size_(size) {
    void* data =
        mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data != MAP_FAILED) data_ = static_cast<const char*>(data);
  }
  ~UntouchedBytes() {
    if (data_) munmap(const_cast<char*>(data_), size_);
  }
  UntouchedBytes(const UntouchedBytes&) = delete;
  UntouchedBytes& operator=(const UntouchedBytes&) = delete;
  const char* Data() const { return data_; }

 private:
  std::size_t size_;
  const char* data_ = nullptr;
};

struct HugeKeyCase {
  const char* name;
  std::uint64_t size;
  bool sifting;  // a key of the files sift-file sifts by, else a line
  bool stable;   // the line's bytes outlive the tally, else they would be copied
  bool held;
};

TEST(KeyTallyTest, KeysUpTo4GiBMinusOneAreHeldAndLongerOnesRefused) {
  constexpr std::uint64_t kLongest = UINT32_MAX;
  const UntouchedBytes bytes(kLongest + 1);
  if (!bytes.Data()) GTEST_SKIP() << "no address space for a 4 GiB key";
  const HugeKeyCase cases[] = {
      {"longest line", kLongest, false, true, true},
      {"line one byte longer", kLongest + 1, false, true, false},
      {"line one byte longer, copied", kLongest + 1, false, false, false},
      {"sifting key one byte longer", kLongest + 1, true, false, false},
  };
  for (const HugeKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunRequest request;
    request.kind = c.sifting ? RunKind::SiftFile : RunKind::Uniq;
    request.order = lineengine::Order::Input;
    KeyTally tally(request, true);
    const std::string_view key(bytes.Data(), c.size);
    // The tally holds nothing of this hash, so the key's bytes are never read.
    constexpr std::uint64_t kHash = 0x123456789ABCDEF0;
    const auto add = [&] {
      if (c.sifting) {
        tally.AddSiftKey(key, kHash);
      } else {
        tally.AddLine({0, 0, {key, key}, kHash}, c.stable);
      }
      tally.Finish();
    };
    if (!c.held) {
      try {
        add();
        ADD_FAILURE() << "the key was taken";
      } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "Key too long for the hash table");
      }
      continue;
    }
    add();
    ASSERT_EQ(tally.ResultCount(), 1u);
    EXPECT_EQ(tally.Result(0).shown.data(), key.data());
    EXPECT_EQ(tally.Result(0).shown.size(), key.size());
    EXPECT_EQ(tally.Result(0).count, 1u);
  }
}

// Lines with many repeats, from a fixed seed: a few thousand distinct keys of varied lengths.
std::vector<std::string> RepeatedLines() {
  std::vector<std::string> lines;
  std::uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t pick = (state >> 33) % 3000;
    lines.push_back("user" + std::to_string(pick) + std::string(pick % 23, 'x') + "@mail.ex");
  }
  return lines;
}

// Each line in turn, numbered by its place, its key the line itself, then the end of the input.
void TallyLines(KeyTally& tally, const std::vector<std::string>& lines) {
  for (std::uint64_t i = 0; i < lines.size(); ++i)
    tally.AddLine({i, i, {lines[i], lines[i]}, KeyTally::Hash(lines[i])}, true);
  tally.Finish();
}

// Whether a key that occurs `count` times is kept, as the occurrences asked for say.
bool KeptFor(Occurrences occurrences, std::uint64_t count) {
  return occurrences == Occurrences::Any ||
         (occurrences == Occurrences::Repeated ? count > 1 : count == 1);
}

struct StartCase {
  const char* name;
  std::uint64_t expectedKeys;
};

// Tables that start small and grow, at the right size, or far larger than their keys.
constexpr StartCase kStarts[] = {
    {"grown from the least", 0},
    {"grown from too few", 100},
    {"about the keys", 3000},
    {"far more than the keys", 1u << 22},
};

TEST(KeyTallyTest, SortedResultsCountEachKeyWhateverTheTableStartsAt) {
  const std::vector<std::string> lines = RepeatedLines();
  std::map<std::string, std::uint64_t> model;
  for (const std::string& line : lines) ++model[line];
  for (const StartCase& start : kStarts) {
    // Results read in memory, and results listed with their firsts for the run files.
    for (const bool lists : {false, true}) {
      SCOPED_TRACE(std::string(start.name) + (lists ? ", listed" : ""));
      RunRequest request;
      request.order = Order::Sorted;
      request.count = true;
      KeyTally tally(request, lists, start.expectedKeys);
      TallyLines(tally, lines);
      ASSERT_EQ(tally.ResultCount(), model.size());
      std::size_t i = 0;
      for (const auto& [key, count] : model) {
        EXPECT_EQ(tally.Result(i).shown, key);
        EXPECT_EQ(tally.Result(i).count, count);
        ++i;
      }
    }
  }
}

struct WrittenCase {
  const char* name;
  bool count;
  Occurrences occurrences;
};

TEST(KeyTallyTest, FirstSeenLinesAreWrittenWithTheirCountsWhateverTheTableStartsAt) {
  const std::vector<std::string> lines = RepeatedLines();
  std::map<std::string, std::uint64_t> model;
  for (const std::string& line : lines) ++model[line];
  const WrittenCase cases[] = {
      {"every first", false, Occurrences::Any},
      {"every first, counted", true, Occurrences::Any},
      {"repeated ones", false, Occurrences::Repeated},
      {"single ones, counted", true, Occurrences::Once},
  };
  for (const StartCase& start : kStarts) {
    for (const WrittenCase& c : cases) {
      SCOPED_TRACE(std::string(start.name) + ", " + c.name);
      RunRequest request;
      request.order = Order::Input;
      request.count = c.count;
      request.occurrences = c.occurrences;
      KeyTally tally(request, false, start.expectedKeys);
      TallyLines(tally, lines);
      KeyTally::WrittenLines written(tally);
      std::map<std::string, bool> seen;
      for (std::uint64_t i = 0; i < lines.size(); ++i) {
        const bool first = seen.emplace(lines[i], true).second;
        ASSERT_EQ(written.Holds(i), first) << "line " << i;
        if (!first) continue;
        const std::uint64_t occurs = model.at(lines[i]);
        std::uint64_t count = 0;
        ASSERT_EQ(written.Written(count), KeptFor(c.occurrences, occurs)) << "line " << i;
        if (c.count) {
          EXPECT_EQ(count, occurs) << "line " << i;
        }
      }
    }
  }
}

struct ListedCase {
  const char* name;
  Order order;
  Occurrences occurrences;
};

// Results listed for the run files keep only the wanted keys, each with its first and count, in
// the order asked for.
TEST(KeyTallyTest, ListedResultsHoldTheWantedKeysInTheirOrder) {
  const std::vector<std::string> lines = RepeatedLines();
  struct Seen {
    std::uint64_t first;
    std::uint64_t count;
  };
  std::map<std::string, Seen> model;
  for (std::uint64_t i = 0; i < lines.size(); ++i)
    ++model.emplace(lines[i], Seen{i, 0}).first->second.count;
  const ListedCase cases[] = {
      {"first seen", Order::Input, Occurrences::Any},
      {"first seen, repeated ones", Order::Input, Occurrences::Repeated},
      {"table order, single ones", Order::Bucket, Occurrences::Once},
      {"table order", Order::Bucket, Occurrences::Any},
      {"sorted, repeated ones", Order::Sorted, Occurrences::Repeated},
  };
  for (const ListedCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunRequest request;
    request.order = c.order;
    request.occurrences = c.occurrences;
    KeyTally tally(request, true);
    TallyLines(tally, lines);
    std::vector<std::string> expected;
    for (const auto& [key, seen] : model)
      if (KeptFor(c.occurrences, seen.count)) expected.push_back(key);
    if (c.order == Order::Input) {
      std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        return model.at(a).first < model.at(b).first;
      });
    } else if (c.order == Order::Bucket) {
      std::stable_sort(expected.begin(), expected.end(),
                       [](const std::string& a, const std::string& b) {
                         return THashTableBig::BucketOf(a) < THashTableBig::BucketOf(b);
                       });
    }
    ASSERT_EQ(tally.ResultCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const lineengine::TallyResult result = tally.Result(i);
      ASSERT_EQ(result.shown, expected[i]) << "result " << i;
      EXPECT_EQ(result.first, model.at(expected[i]).first) << "result " << i;
      EXPECT_EQ(result.count, model.at(expected[i]).count) << "result " << i;
    }
  }
}

}  // namespace
