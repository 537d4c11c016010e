// linetool's runs against the windows' runs on the same inputs: the same bytes whatever the
// number of threads and however many ranges the input is split into, and no file left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "linetools/core/Deduplicate.h"
#include "linetools/core/Filter.h"
#include "linetools/engine/CommandRuns.h"
#include "os/FileError.h"
#include "tests/linetools/cli/AgreementFixtures.h"
#include "tests/linetools/engine/CompressedText.h"
#include "tests/support/TempFolder.h"

namespace {

using linecore::LineList;
using linetool_fixtures::Fixture;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// What the windows save, from their run functions.
std::string UniqlineSaves(const std::string& input, const TempFolder& folder) {
  LineList lines = LineList::FromText(input);
  THashTableBig table(16);
  linecore::DeduplicateLines(lines, table, nullptr);
  linecore::SaveKeys(table, folder.Path("window.txt"));
  return ReadFile(folder.Path("window.txt"));
}

std::string LinesiftSaves(const Fixture& fixture, bool byKeywords, bool deduplicate,
                          const TempFolder& folder) {
  THashTableBig table(16);
  linecore::ResultList results;
  LineList file1 = LineList::FromText(fixture.file1);
  if (byKeywords) {
    std::vector<std::string> keywords = fixture.keywords;
    linecore::DropBlankKeywords(keywords);
    linecore::KeepLinesWithoutKeywords(file1, linecore::KeywordSet(keywords), results, nullptr);
  } else {
    LineList file2 = LineList::FromText(fixture.file2);
    linecore::AddTrimmedLines(file2, table, nullptr);
    linecore::KeepLinesNotInTable(file1, table, results, nullptr);
  }
  if (deduplicate) linecore::DeduplicateResults(results, table, nullptr);
  results.Save(folder.Path("window.txt"));
  return ReadFile(folder.Path("window.txt"));
}

// The fixtures, and file 2s at the edges of how its keys are held: none at all, bytes up to the
// space trimmed from either end of both files' lines, keys that differ from a held one only in
// length or in their last byte.
std::vector<Fixture> SiftFileFixtures() {
  std::vector<Fixture> fixtures = linetool_fixtures::Fixtures();
  const std::string addresses = linetool_fixtures::Addresses(3, 3000, 1000);
  const std::string longKey(40, 'k');
  fixtures.push_back({"empty file 2", addresses, "", {}});
  fixtures.push_back({"file 2 of blank lines", addresses, " \r\n\t\n\n\x01\x1F \r\n", {}});
  fixtures.push_back({"bytes up to the space trimmed",
                      "\x01"
                      "a\x1F\n a\n\x7F a\n\x01\n\xA0"
                      "a\n\x02"
                      "b\x03\r\nb\x7F\n",
                      "a \x01\n\tb\x1F\n",
                      {}});
  fixtures.push_back({"keys that differ in length or in their last byte",
                      longKey + "\n" + longKey + "k\n" + longKey.substr(1) + "\n" +
                          longKey.substr(1) + "j\nab\nabc\n",
                      longKey + "\nabc\n",
                      {}});
  return fixtures;
}

// Threads, parts forced (0: as the memory limit decides, which keeps these inputs whole), and the
// bytes past which a part is split into pieces at keys inside its buckets (0: as the limit
// decides).
using Split = std::tuple<int, int, int>;

class CommandRunsTest : public ::testing::TestWithParam<Split> {
 protected:
  lineengine::RunSettings Settings() const {
    lineengine::RunSettings settings;
    settings.threads = std::get<0>(GetParam());
    settings.forcedParts = std::get<1>(GetParam());
    settings.forcedPieceBytes = static_cast<std::uint64_t>(std::get<2>(GetParam()));
    settings.temporaryFolder = scratch_.Path("");
    return settings;
  }
  // Runs into a file and checks that the run left nothing in its temporary folder.
  template <typename RunInto>
  std::string Output(RunInto&& run) {
    const std::string path = output_.Path("out.txt");
    {
      lineengine::LineOutput output(path);
      run(output);
      output.Commit();
    }
    EXPECT_TRUE(scratch_.Names().empty());
    return ReadFile(path);
  }
  // Runs sift-file on the fixture's two files and checks it gives the bytes Linesift saves.
  void ExpectSiftFileAsLinesift(const Fixture& fixture, bool deduplicate,
                                const lineengine::RunSettings& settings) {
    WriteFile(inputs_.Path("1.txt"), fixture.file1);
    WriteFile(inputs_.Path("2.txt"), fixture.file2);
    EXPECT_EQ(Output([&](auto& out) {
                lineengine::RunSiftFile(inputs_.Path("1.txt"), inputs_.Path("2.txt"), deduplicate,
                                        settings, out);
              }),
              LinesiftSaves(fixture, false, deduplicate, reference_));
  }

  TempFolder inputs_;
  TempFolder output_;
  TempFolder scratch_;
  TempFolder reference_;
};

TEST_P(CommandRunsTest, UniqGivesTheBytesUniqlineSaves) {
  for (const Fixture& fixture : linetool_fixtures::Fixtures()) {
    SCOPED_TRACE(fixture.name);
    WriteFile(inputs_.Path("in.txt"), fixture.file1);
    const auto settings = Settings();
    EXPECT_EQ(
        Output([&](auto& out) { lineengine::RunUniq(inputs_.Path("in.txt"), settings, out); }),
        UniqlineSaves(fixture.file1, reference_));
  }
}

// Large enough for more than one worker, all in one bucket: the workers divide it by bytes.
TEST_P(CommandRunsTest, UniqOfOneCrowdedBucketGivesTheBytesUniqlineSaves) {
  const std::string text = linetool_fixtures::CrowdedBuckets(5, 1, 30000);
  WriteFile(inputs_.Path("in.txt"), text);
  const auto settings = Settings();
  EXPECT_EQ(Output([&](auto& out) { lineengine::RunUniq(inputs_.Path("in.txt"), settings, out); }),
            UniqlineSaves(text, reference_));
}

// A compressed input is read through the distinct-key run, or through the workers' tables where
// its first lines crowd a few buckets, and read again through parts where its keys turn out not
// to fit the limit.
TEST_P(CommandRunsTest, UniqOfCompressedInputGivesTheBytesUniqlineSaves) {
  // Parts are written plain, so splitting them into pieces adds nothing to the cases above.
  if (std::get<2>(GetParam()) > 0) GTEST_SKIP();
  const std::string spread = linetool_fixtures::Addresses(4, 8000, 4000);
  const std::string crowded = linetool_fixtures::CrowdedBuckets(6, 2, 1500);
  for (const std::string& text : {spread + crowded + "no break at the end", crowded + spread}) {
    const std::string expected = UniqlineSaves(text, reference_);
    for (const std::string name : {"in.gz", "in.zst"}) {
      WriteFile(inputs_.Path(name), testsupport::CompressedAs(name, text));
      for (const std::uint64_t memoryLimit : {std::uint64_t{1} << 30, lineengine::kLeastMemory}) {
        SCOPED_TRACE(text.substr(0, 20) + ", " + name + ", limit " + std::to_string(memoryLimit));
        auto settings = Settings();
        settings.memoryLimit = memoryLimit;
        EXPECT_EQ(
            Output([&](auto& out) { lineengine::RunUniq(inputs_.Path(name), settings, out); }),
            expected);
      }
    }
  }
}

// Long or crowded keys are held whole and told apart by a hash of their bytes: the line-break
// rules, copies, a text ended early and keys of any bytes must come out as the table has them.
TEST_P(CommandRunsTest, UniqOfHeldKeysGivesTheBytesUniqlineSaves) {
  // Only a file read whole is held; split into parts, these inputs add nothing to the cases above.
  if (std::get<1>(GetParam()) > 0) GTEST_SKIP();
  const std::string crowded = linetool_fixtures::CrowdedBuckets(3, 4, 8000);
  std::string breaks;
  for (std::size_t start = 0, line = 0; start < crowded.size(); ++line) {
    const std::size_t end = crowded.find('\n', start);
    breaks += crowded.substr(start, end - start);
    breaks += line % 7 == 0 ? "\r" : line % 11 == 0 ? "\n\r\n\n" : "\n";
    start = end + 1;
  }
  std::mt19937 random(5);
  std::string spread;
  for (int line = 0; line < 20000; ++line) {
    const std::string key = linetool_fixtures::KeyOfAnyBytes(random, 33 + random() % 60);
    spread += key + "\n";
    if (line % 4 == 0) spread += key + "\r\n";
  }
  // One bucket, as the hash reads only every third byte here: its first keys share a longer head
  // than the others, which must not be taken for the whole bucket's.
  std::string heads;
  for (int line = 0; line < 300; ++line) {
    std::string key(64, 'k');
    for (std::size_t i = 1; i < key.size(); ++i)
      if (i % 3 != 0 || i > 60)
        key[i] = static_cast<char>('a' + (i < 40 && line < 40 ? 0 : random() % 26));
    heads += key + "\n";
  }
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"lone CR, CR LF and blank lines", breaks},
      {"first keys of a bucket sharing a longer head", heads},
      {"a NUL ends the text", crowded.substr(0, 100000) + '\0' + crowded.substr(100000)},
      {"no break after the last line", crowded + std::string(45, 'q')},
      {"long keys of any bytes in spread buckets", spread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(inputs_.Path("in.txt"), c.text);
    const auto settings = Settings();
    EXPECT_EQ(
        Output([&](auto& out) { lineengine::RunUniq(inputs_.Path("in.txt"), settings, out); }),
        UniqlineSaves(c.text, reference_));
  }
}

TEST_P(CommandRunsTest, SiftFileGivesTheBytesLinesiftSaves) {
  for (const Fixture& fixture : SiftFileFixtures()) {
    for (const bool deduplicate : {false, true}) {
      SCOPED_TRACE(fixture.name + (deduplicate ? ", de-duplicated" : ""));
      ExpectSiftFileAsLinesift(fixture, deduplicate, Settings());
    }
  }
}

TEST_P(CommandRunsTest, SiftFileOfManyBlocksGivesTheBytesLinesiftSaves) {
  // File 1 is read a block at a time, a few megabytes under this limit: lines of every ending,
  // blank or padded, fall on the blocks' edges, and file 2 holds some of them padded otherwise.
  Fixture fixture{"many blocks", "", "", {}};
  const char* endings[] = {"\n", "\r\n", "\r"};
  for (int i = 0; i < 400'000; ++i) {
    std::string line = i % 7 == 0 ? " " : "";
    line += std::to_string(i % 150'000 * 7919);
    fixture.file1 += (i % 11 == 0 ? "" : line) + endings[i % 3];
    if (i % 5 == 0) fixture.file2 += line + (i % 2 == 0 ? "\t" : "") + "\n";
  }
  auto settings = Settings();
  settings.memoryLimit = std::uint64_t{48} << 20;
  ASSERT_GT(fixture.file1.size(), settings.BlockBytes());
  for (const bool deduplicate : {false, true}) {
    SCOPED_TRACE(deduplicate ? "de-duplicated" : "in order");
    ExpectSiftFileAsLinesift(fixture, deduplicate, settings);
  }
}

// File 2 is cut into one share of lines a worker, its keys filed by all of them at once: breaks
// of every kind at the cuts, keys repeated in every share, and a NUL that ends its text.
TEST_P(CommandRunsTest, SiftFileByALargeFile2GivesTheBytesLinesiftSaves) {
  const char* endings[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\n"};
  std::string file1;
  std::string file2;
  for (int i = 0; i < 60'000; ++i) {
    const std::string key = std::to_string(i % 9'000 * 7919);
    file1 += (i % 3 == 0 ? " " : "") + key + endings[i % 2];
    if (i % 4 != 0) file2 += key + (i % 7 == 0 ? " \t" : "") + endings[i % 5];
  }
  struct Case {
    const char* name;
    std::string file2;
  };
  const Case cases[] = {
      {"breaks of every kind", file2},
      {"a NUL ends the text", file2.substr(0, file2.size() * 2 / 3) + '\0' + file2},
      {"no break after the last line", file2 + "12345"},
  };
  for (const Case& c : cases) {
    for (const bool deduplicate : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (deduplicate ? ", de-duplicated" : ""));
      ExpectSiftFileAsLinesift({c.name, file1, c.file2, {}}, deduplicate, Settings());
    }
  }
}

TEST_P(CommandRunsTest, SiftWordsGivesTheBytesLinesiftSaves) {
  for (const Fixture& fixture : linetool_fixtures::Fixtures()) {
    for (const bool deduplicate : {false, true}) {
      SCOPED_TRACE(fixture.name + (deduplicate ? ", de-duplicated" : ""));
      WriteFile(inputs_.Path("1.txt"), fixture.file1);
      const auto settings = Settings();
      EXPECT_EQ(Output([&](auto& out) {
                  lineengine::RunSiftWords(inputs_.Path("1.txt"), fixture.keywords, deduplicate,
                                           settings, out);
                }),
                LinesiftSaves(fixture, true, deduplicate, reference_));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndParts, CommandRunsTest,
                         ::testing::Values(Split{1, 0, 0}, Split{2, 0, 0}, Split{3, 0, 0},
                                           Split{1, 7, 0}, Split{2, 1, 0}, Split{2, 7, 0},
                                           Split{3, 2, 0}, Split{1, 1, 1500}, Split{2, 3, 4000}),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "threads_" +
                                  std::to_string(std::get<1>(info.param)) + "parts_" +
                                  std::to_string(std::get<2>(info.param)) + "piecebytes";
                         });

TEST(CommandRunsFailures, MissingInputNamesTheFile) {
  TempFolder folder;
  lineengine::RunSettings settings;
  settings.temporaryFolder = folder.Path("");
  lineengine::LineOutput output(folder.Path("out.txt"));
  const std::string missing = folder.Path("missing.txt");
  try {
    lineengine::RunUniq(missing, settings, output);
    FAIL() << "no error";
  } catch (const os::FileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + missing);
  }
}

// Through parts, and through the distinct-key run, which a compressed input takes.
TEST(CommandRunsFailures, StopRequestEndsTheRunAndLeavesNoFile) {
  const std::string text = linetool_fixtures::Addresses(3, 1000, 500);
  struct Case {
    std::string input;
    std::string bytes;
    int forcedParts;
  };
  const Case cases[] = {
      {"in.txt", text, 3},
      {"in.zst", testsupport::CompressedAs("in.zst", text), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempFolder folder;
    WriteFile(folder.Path(c.input), c.bytes);
    WriteFile(folder.Path("out.txt"), "old");
    TempFolder scratch;
    lineengine::StopFlag stop;
    stop.Raise(15);
    lineengine::RunSettings settings;
    settings.temporaryFolder = scratch.Path("");
    settings.forcedParts = c.forcedParts;
    settings.stop = &stop;
    {
      lineengine::LineOutput output(folder.Path("out.txt"));
      EXPECT_THROW(lineengine::RunUniq(folder.Path(c.input), settings, output),
                   lineengine::RunStopped);
    }
    EXPECT_EQ(ReadFile(folder.Path("out.txt")), "old");
    EXPECT_EQ(folder.Names(), (std::set<std::string>{c.input, "out.txt"}));
    EXPECT_TRUE(scratch.Names().empty());
  }
}

}  // namespace
