// The ranges that divide a run's keys between workers: they must follow the table's order, so
// that the workers' results written in turn are the whole run's, and share out the keys of a
// crowded bucket too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "linetools/engine/BucketParts.h"
#include "linetools/engine/KeyRanges.h"
#include "tests/linetools/cli/AgreementFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

using lineengine::KeyRanges;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Walked in the table's order, the keys' ranges never go back, and each range holds at least
// `least` of them.
void ExpectOrderedShares(const KeyRanges& ranges, std::vector<std::string> keys, int parts,
                         std::size_t least) {
  std::sort(keys.begin(), keys.end(), lineengine::InTableOrder);
  std::vector<std::size_t> shares(static_cast<std::size_t>(parts));
  int previous = 0;
  for (const std::string& key : keys) {
    const int part = ranges.PartOf(key);
    ASSERT_GE(part, previous) << key;
    ASSERT_LT(part, parts) << key;
    ++shares[static_cast<std::size_t>(part)];
    previous = part;
  }
  for (int part = 0; part < parts; ++part)
    EXPECT_GE(shares[static_cast<std::size_t>(part)], least) << "range " << part;
}

TEST(KeyRanges, SampledBoundsDivideOneCrowdedBucket) {
  const std::vector<std::string> keys = LinesOf(linetool_fixtures::CrowdedBuckets(3, 1, 6000));
  for (const int parts : {2, 3, 5}) {
    SCOPED_TRACE(parts);
    std::vector<std::string> samples;
    for (std::size_t i = 0; i < keys.size(); i += 7) samples.push_back(keys[i]);
    ExpectOrderedShares(KeyRanges(samples, parts), keys, parts, keys.size() / parts / 2);
  }
}

TEST(KeyRanges, WithoutEnoughSamplesRangesAreEqualBucketRanges) {
  const std::vector<std::string> keys =
      LinesOf(linetool_fixtures::Addresses(5, 3000, 3000) + "a\n\xFF\xFF\n");
  for (const int parts : {1, 2, 3, 7}) {
    const KeyRanges ranges({keys.begin(), keys.begin() + 10}, parts);
    for (const std::string& key : keys)
      ASSERT_EQ(ranges.PartOf(key), lineengine::PartOfKey(key, parts)) << parts << " " << key;
  }
}

// Keys spread over all buckets need no bytes compared to find their range.
TEST(KeyRanges, EvenlySpreadSamplesGiveEqualBucketRanges) {
  const std::vector<std::string> keys = LinesOf(linetool_fixtures::Addresses(5, 20000, 20000));
  for (const int parts : {2, 3}) {
    const KeyRanges ranges(keys, parts);
    for (const std::string& key : keys)
      ASSERT_EQ(ranges.PartOf(key), lineengine::PartOfKey(key, parts)) << parts << " " << key;
  }
}

TEST(KeyRanges, FileSamplesAreWholeLinesOfTheFile) {
  testsupport::TempFolder folder;
  const std::string text = linetool_fixtures::Addresses(8, 200000, 50000);
  testsupport::WriteFile(folder.Path("in.txt"), text);
  const int fd = open(folder.Path("in.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::vector<std::string> samples = lineengine::SampleLinesOfFile(fd, text.size(), 4096);
  close(fd);
  std::vector<std::string> lines = LinesOf(text);
  std::sort(lines.begin(), lines.end());
  EXPECT_GE(samples.size(), 4096u);
  for (const std::string& sample : samples)
    ASSERT_TRUE(std::binary_search(lines.begin(), lines.end(), sample)) << sample;
}

}  // namespace
