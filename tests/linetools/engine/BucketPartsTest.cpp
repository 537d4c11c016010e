// A part crowded past memory split into pieces at keys inside its buckets: the pieces follow
// each other in the table's order, hold every key once as often as the part did, and are no
// larger than asked unless they are copies of one key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linetools/engine/BucketParts.h"
#include "linetools/engine/LineReader.h"
#include "tests/linetools/cli/AgreementFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

using lineengine::InTableOrder;

std::vector<std::string> KeysOf(const std::string& text) {
  std::vector<std::string> keys;
  const linecore::LineList lines = linecore::LineList::FromText(text);
  for (const std::string_view line : lines)
    if (!line.empty()) keys.emplace_back(line);
  return keys;
}

TEST(PiecesOfAPart, FollowEachOtherInTableOrderAndHoldEveryKey) {
  const std::string copies(4000, 'c');
  std::vector<std::string> mixed = KeysOf(linetool_fixtures::CrowdedBuckets(5, 2, 400));
  for (int i = 0; i < 300; ++i) mixed.push_back(i % 2 ? "same" : std::string(700, 'z'));
  struct Case {
    std::string name;
    std::vector<std::string> keys;
    std::uint64_t pieceBytes;
    bool divided;
  } cases[] = {
      {"one crowded bucket", KeysOf(linetool_fixtures::CrowdedBuckets(3, 1, 2000)), 4000, true},
      {"copies of one key", std::vector<std::string>(3000, "same key"), 4000, false},
      {"copies, crowds and long keys", mixed, 3000, true},
      {"small enough", KeysOf(linetool_fixtures::CrowdedBuckets(4, 1, 20)), 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder scratch;
    lineengine::RunSettings settings;
    const lineengine::TemporaryFolder folder(scratch.Path(""));
    lineengine::PartFiles parts(folder, "keys", 1);
    for (const std::string& key : c.keys) parts.AddTo(0, key);
    parts.Finish();

    std::vector<std::vector<std::string>> pieces;
    std::vector<std::uint64_t> sizes;
    lineengine::ForEachPieceOfPart(parts, 0, c.pieceBytes, settings,
                                   [&](int fd, const std::string& name, std::uint64_t bytes) {
                                     pieces.emplace_back();
                                     sizes.push_back(bytes);
                                     for (lineengine::LineReader lines(fd, name); !lines.AtEnd();
                                          lines.Advance())
                                       pieces.back().emplace_back(lines.Current());
                                   });
    EXPECT_EQ(pieces.size() > 1, c.divided) << pieces.size() << " pieces";
    EXPECT_TRUE(scratch.Names().empty());

    std::vector<std::string> all;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      std::vector<std::string>& piece = pieces[p];
      std::sort(piece.begin(), piece.end(), InTableOrder);
      EXPECT_FALSE(piece.empty()) << p;
      // What a table keeps of the piece: its distinct keys. Copies and keys too long to be
      // sampled may make a piece larger than asked, never its distinct keys by much.
      std::uint64_t distinctBytes = 0;
      for (std::size_t k = 0; k < piece.size(); ++k)
        if (k == 0 || piece[k] != piece[k - 1]) distinctBytes += piece[k].size() + 1;
      EXPECT_LE(distinctBytes, c.pieceBytes + 4000) << p << " of " << sizes[p] << " bytes";
      if (p > 0 && !piece.empty() && !pieces[p - 1].empty()) {
        EXPECT_TRUE(InTableOrder(pieces[p - 1].back(), piece.front())) << p;
      }
      all.insert(all.end(), piece.begin(), piece.end());
    }
    std::vector<std::string> expected = c.keys;
    std::stable_sort(expected.begin(), expected.end(), InTableOrder);
    EXPECT_EQ(all, expected);
  }
}

}  // namespace
