// The run that holds only distinct keys against the table, over blocks small enough that lines,
// CR LF pairs and the ending NUL fall across the cuts between blocks and between workers, on plain
// and compressed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linetools/core/Deduplicate.h"
#include "linetools/engine/SpreadDistinct.h"
#include "os/FileError.h"
#include "tests/linetools/cli/AgreementFixtures.h"
#include "tests/linetools/engine/CompressedText.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::CompressedAs;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// The cases write a text to a scratch folder, run WriteDistinctLinesSpread over it with a given
// worker count and block size, and compare the output file byte for byte with what TableSaves
// gives for the same text. TableSaves takes the plain route: the whole text in one LineList, one
// hash table, one save, so expected bytes are computed and not typed in. The output is committed
// before it is read back. Where a run should warn, throw or give up, the warnings, the exception
// or the return value are checked too.
std::string TableSaves(const std::string& text, const TempFolder& folder) {
  linecore::LineList lines = linecore::LineList::FromText(text);
  THashTableBig table(16);
  linecore::DeduplicateLines(lines, table, nullptr);
  linecore::SaveKeys(table, folder.Path("table.txt"));
  return ReadFile(folder.Path("table.txt"));
}

// The same text plain and in each format the tests can write.
const char* const kInputNames[] = {"in.txt", "in.gz", "in.zst"};

// The file name picks the format: in.txt takes the text unchanged, and another name goes to
// CompressedAs, so a new entry in kInputNames must be a name that helper can write.
void WriteInput(const TempFolder& folder, const std::string& name, const std::string& text) {
  WriteFile(folder.Path(name), name == "in.txt" ? text : CompressedAs(name, text));
}

std::string KeysOfAnyBytes() {
  std::mt19937 random(3);
  std::string text;
  for (int line = 0; line < 3000; ++line) {
    const std::string key = linetool_fixtures::KeyOfAnyBytes(random, 1 + random() % 70);
    text += key + (line % 3 == 0 ? "\r\n" : "\n");
    if (line % 4 == 0) text += key + "\n";
  }
  return text;
}

TEST(SpreadDistinctTest, GivesTheBytesTheTableSaves) {
  const std::string addresses = linetool_fixtures::Addresses(5, 6000, 2500);
  std::string breaks;
  // Relies on the addresses ending in a line feed: without it find returns npos, end + 1 wraps to
  // 0 and the loop starts over.
  for (std::size_t start = 0, line = 0; start < addresses.size(); ++line) {
    const std::size_t end = addresses.find('\n', start);
    breaks += addresses.substr(start, end - start);
    breaks += line % 7 == 0 ? "\r" : line % 11 == 0 ? "\r\n\r\n\n" : "\r\n";
    start = end + 1;
  }
  struct Case {
    const char* name;
    std::string text;
  };
  // The sizes are chosen against the 64-byte blocks: 700 letters touch at least eleven of them, so
  // a worker can hold a block with no line break in it at all.
  const Case cases[] = {
      {"lone CR, CR LF and blank lines", breaks},
      {"lines longer than a block", addresses.substr(0, 5000) + std::string(700, 'q') + "\n" +
                                        std::string(300, 'r') + "\n" + std::string(700, 'q')},
      {"keys stored apart from the rest", std::string(5000, 'k') + "\n" +
                                              addresses.substr(0, 3000) + std::string(5000, 'k') +
                                              "\n" + std::string(9000, 'm')},
      {"no break after the last line", addresses + "tail"},
      {"keys of any bytes", KeysOfAnyBytes()},
      {"crowded buckets", linetool_fixtures::CrowdedBuckets(4, 2, 2000)},
      {"only blank lines", "\n\r\n\r\r\n"},
      {"empty", ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string expected = TableSaves(c.text, folder);
    for (const std::string name : kInputNames) {
      WriteInput(folder, name, c.text);
      for (const int workers : {1, 2, 3}) {
        for (const std::size_t blockBytes :
             {std::size_t{64}, std::size_t{1000}, std::size_t{1} << 20}) {
          SCOPED_TRACE(std::string(c.name) + ", " + name + ", " + std::to_string(workers) +
                       " workers, blocks of " + std::to_string(blockBytes));
          {
            // The inner scope ends both objects before out.txt is read and before the next
            // combination opens the same two paths.
            const lineengine::InputFile input(folder.Path(name));
            lineengine::LineOutput output(folder.Path("out.txt"));
            EXPECT_TRUE(
                lineengine::WriteDistinctLinesSpread(input, workers, blockBytes, {}, output));
            output.Commit();
          }
          EXPECT_EQ(ReadFile(folder.Path("out.txt")), expected);
        }
      }
    }
  }
}

TEST(SpreadDistinctTest, NulEndsTheTextWhereverItFalls) {
  const std::string lines = linetool_fixtures::Addresses(6, 300, 200);
  TempFolder folder;
  // With blocks of 64 bytes these offsets put the NUL on the first byte of the text, the last byte
  // of block one, the first byte of block two, and well inside the text.
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{63}, std::size_t{64}, lines.size() / 2}) {
    // The NUL is added as a char, since a C string literal would end at it and add nothing. It is
    // inserted, not written over a byte, so the text grows by one.
    const std::string text = lines.substr(0, at) + '\0' + lines.substr(at);
    for (const std::string name : kInputNames) {
      SCOPED_TRACE(name + " at " + std::to_string(at));
      WriteInput(folder, name, text);
      std::vector<std::string> warnings;
      lineengine::RunSettings settings;
      settings.warn = [&](const std::string& warning) { warnings.push_back(warning); };
      {
        const lineengine::InputFile input(folder.Path(name));
        lineengine::LineOutput output(folder.Path("out.txt"));
        lineengine::WriteDistinctLinesSpread(input, 2, 64, settings, output);
        output.Commit();
      }
      EXPECT_EQ(ReadFile(folder.Path("out.txt")), TableSaves(lines.substr(0, at), folder));
      // What a compressed file holds after the NUL is not known without decompressing it.
      const std::string after = name == "in.txt" ? "the " + std::to_string(text.size() - at) +
                                                       " bytes from it on were not read"
                                                 : "what follows it was not read";
      // Comparing the whole list also rules out a second warning, such as one from each worker.
      // The count for plain files includes the NUL itself: at offset 0 it is lines.size() + 1.
      EXPECT_EQ(warnings,
                std::vector<std::string>{folder.Path(name) + ": a NUL byte at offset " +
                                         std::to_string(at) + " ends the text; " + after});
    }
  }
}

// A damaged stream fails the run wherever the damage falls, after blocks have been handed to
// other workers or before any.
TEST(SpreadDistinctTest, DamagedCompressedTextFailsNamingFileAndCause) {
  const std::string text = linetool_fixtures::Addresses(8, 4000, 3000);
  struct Case {
    const char* name;
    std::string bytes;
    const char* cause;
  };
  const std::string gzip = CompressedAs("in.gz", text);
  const std::string zstd = CompressedAs("in.zst", text);
  std::string flipped = zstd;
  // XOR with a nonzero value changes each of the 64 bytes, so the damage cannot cancel out. The
  // stream must be at least 128 bytes long for the range to stay inside it.
  for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
  const Case cases[] = {
      {"in.gz", gzip.substr(0, gzip.size() * 2 / 3), "the gzip data is cut off"},
      {"in.zst", zstd.substr(0, zstd.size() - 1), "the zstd data is cut off"},
      {"in.zst", flipped, "damaged zstd data ("},
      {"in.gz", gzip.substr(0, 12), "the gzip data is cut off"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    WriteFile(folder.Path(c.name), c.bytes);
    const lineengine::InputFile input(folder.Path(c.name));
    lineengine::LineOutput output(folder.Path("out.txt"));
    // Reaching ADD_FAILURE means nothing was thrown; it records the failure and lets the remaining
    // cases run. The output is not committed on this path.
    try {
      lineengine::WriteDistinctLinesSpread(input, 2, 256, {}, output);
      ADD_FAILURE() << "no error";
    } catch (const os::FileError& error) {
      // Just the start of the message is compared, because the zstd cause opens a parenthesis
      // whose contents are not fixed here.
      EXPECT_TRUE(std::string(error.what())
                      .starts_with("Cannot read file " + folder.Path(c.name) + ": " + c.cause))
          << error.what();
    }
  }
}

// A compressed file's size does not tell its text's: where its distinct keys outgrow the limit,
// from the first block or partway, the run leaves it to the caller with nothing written.
TEST(SpreadDistinctTest, CompressedKeysPastTheLimitWriteNothing) {
  std::mt19937 random(9);
  std::string longKeys;
  // 4000 keys of 4000 letters and a line feed make 16,004,000 bytes of text with practically no
  // repeats, so the memory needed grows with each block read.
  for (int line = 0; line < 4000; ++line) {
    for (int i = 0; i < 4000; ++i) longKeys += static_cast<char>('a' + random() % 26);
    longKeys += '\n';
  }
  const std::string addresses = linetool_fixtures::Addresses(7, 3000, 2000);
  struct Case {
    const char* name;
    // A reference, so that the 16 MB text is not copied into two cases; both strings must outlive
    // the array.
    const std::string& text;
    std::uint64_t memoryLimit;
    bool fits;
  };
  const Case cases[] = {
      {"at the smallest limit", addresses, lineengine::kLeastMemory, false},
      {"partway", longKeys, std::uint64_t{64} << 20, false},
      {"within the limit", longKeys, std::uint64_t{256} << 20, true},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteInput(folder, "in.zst", c.text);
    lineengine::RunSettings settings;
    settings.memoryLimit = c.memoryLimit;
    {
      const lineengine::InputFile input(folder.Path("in.zst"));
      lineengine::LineOutput output(folder.Path("out.txt"));
      EXPECT_EQ(lineengine::WriteDistinctLinesSpread(input, 2, 4096, settings, output), c.fits);
      // Committed even when the run returned false, so the check below sees an empty file if
      // nothing was written.
      output.Commit();
    }
    EXPECT_EQ(ReadFile(folder.Path("out.txt")), c.fits ? TableSaves(c.text, folder) : "");
  }
}

}  // namespace
