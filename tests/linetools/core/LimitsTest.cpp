// The line tools at their limits: files with more lines than the table can count are refused
// before a run, and a line of hundreds of megabytes goes through a run and a save whole.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "hashtable/HashTable.h"
#include "linetools/core/Deduplicate.h"
#include "linetools/core/LineList.h"
#include "os/FileError.h"
#include "tests/support/ResourceLimit.h"
#include "tests/support/TempFolder.h"

namespace linecore {
namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(LineCountLimit, RefusesOnlyWhatTheTableCannotCount) {
  struct Case {
    std::size_t lines;
    bool refused;
  } cases[] = {{0, false},
               {INT_MAX, false},
               {std::size_t{INT_MAX} + 1, true},
               {std::size_t{UINT32_MAX} + 2, true},  // would wrap to 1 in 32 bits
               {SIZE_MAX, true}};
  for (const Case& c : cases) {
    try {
      CheckLineCount(c.lines, "/data/big.txt");
      EXPECT_FALSE(c.refused) << c.lines;
    } catch (const os::FileError& error) {
      EXPECT_TRUE(c.refused) << c.lines;
      EXPECT_EQ(error.Path(), "/data/big.txt");
      EXPECT_STREQ(error.what(),
                   "File /data/big.txt has more than 2147483647 lines, more than a run can take");
    }
  }
}

// Memory the system can still give, from /proc/meminfo.
std::uint64_t AvailableBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::uint64_t kib = 0;
  while (meminfo >> name >> kib) {
    if (name == "MemAvailable:") return kib * 1024;
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');  // the unit, if any
  }
  return 0;
}

// Byte i of the long line: mostly one letter, with others spread through it, so that a piece
// copied to the wrong place shows.
char LongLineByte(std::size_t i) {
  return i % 4093 == 0 ? static_cast<char>('a' + i / 4093 % 26) : 'x';
}

TEST(LongLine, OfThreeHundredMegabytesGoesThroughARunAndASaveWhole) {
  if (testsupport::kAddressSanitizer) GTEST_SKIP() << "too slow and too large under the sanitizers";
  constexpr std::size_t kLength = std::size_t{300} << 20;
  // The loaded file, the table's copy and the writer's buffer, with room to spare.
  if (AvailableBytes() < 5 * kLength) GTEST_SKIP() << "not enough free memory";
  TempFolder folder;
  const std::string input = folder.Path("in.txt");
  const std::string output = folder.Path("out.txt");
  {
    std::string line(kLength, 'x');
    for (std::size_t i = 0; i < kLength; i += 4093) line[i] = LongLineByte(i);
    std::ofstream file(input, std::ios::binary);
    file << "short\r\n" << line << "\n";
    ASSERT_TRUE(file.good());
  }

  LineList lines = LineList::LoadFromFile(input);
  ASSERT_EQ(lines.Count(), 2u);
  THashTableBig table(16);
  DeduplicateLines(lines, table, nullptr);
  ASSERT_EQ(table.Count(), 2);
  SaveKeys(table, output);

  // Read back in pieces: the saved file holds the short line and the long one, in table order.
  const bool longFirst = table.Keys(0).size() == kLength;
  const std::string shortLine = "short\r\n";
  std::ifstream saved(output, std::ios::binary);
  std::string piece(shortLine.size(), '\0');
  if (!longFirst) {
    saved.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    ASSERT_EQ(piece, shortLine);
  }
  piece.resize(std::size_t{1} << 20);
  for (std::size_t done = 0; done < kLength; done += piece.size()) {
    saved.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    ASSERT_EQ(static_cast<std::size_t>(saved.gcount()), piece.size());
    for (std::size_t i = 0; i < piece.size(); i += 4093 - (done + i) % 4093)
      ASSERT_EQ(piece[i], LongLineByte(done + i)) << "byte " << done + i;
  }
  std::string rest{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
  EXPECT_EQ(rest, longFirst ? "\r\n" + shortLine : "\r\n");
}

}  // namespace
}  // namespace linecore
