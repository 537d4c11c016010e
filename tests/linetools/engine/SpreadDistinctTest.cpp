// The run that holds only distinct keys against the table, over blocks small enough that lines,
// CR LF pairs and the ending NUL fall across the cuts between blocks and between workers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "linetools/core/Deduplicate.h"
#include "linetools/engine/SpreadDistinct.h"
#include "tests/linetools/cli/AgreementFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

std::string TableSaves(const std::string& text, const TempFolder& folder) {
  linecore::LineList lines = linecore::LineList::FromText(text);
  THashTableBig table(16);
  linecore::DeduplicateLines(lines, table, nullptr);
  linecore::SaveKeys(table, folder.Path("table.txt"));
  return ReadFile(folder.Path("table.txt"));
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
    WriteFile(folder.Path("in.txt"), c.text);
    const std::string expected = TableSaves(c.text, folder);
    for (const int workers : {1, 2, 3}) {
      for (const std::size_t blockBytes :
           {std::size_t{64}, std::size_t{1000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers, blocks of " +
                     std::to_string(blockBytes));
        {
          const lineengine::InputFile input(folder.Path("in.txt"));
          lineengine::LineOutput output(folder.Path("out.txt"));
          lineengine::WriteDistinctLinesSpread(input, workers, blockBytes, {}, output);
          output.Commit();
        }
        EXPECT_EQ(ReadFile(folder.Path("out.txt")), expected);
      }
    }
  }
}

TEST(SpreadDistinctTest, NulEndsTheTextWhereverItFalls) {
  const std::string lines = linetool_fixtures::Addresses(6, 300, 200);
  TempFolder folder;
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{63}, std::size_t{64}, lines.size() / 2}) {
    SCOPED_TRACE(at);
    const std::string text = lines.substr(0, at) + '\0' + lines.substr(at);
    WriteFile(folder.Path("in.txt"), text);
    std::vector<std::string> warnings;
    lineengine::RunSettings settings;
    settings.warn = [&](const std::string& warning) { warnings.push_back(warning); };
    {
      const lineengine::InputFile input(folder.Path("in.txt"));
      lineengine::LineOutput output(folder.Path("out.txt"));
      lineengine::WriteDistinctLinesSpread(input, 2, 64, settings, output);
      output.Commit();
    }
    EXPECT_EQ(ReadFile(folder.Path("out.txt")), TableSaves(lines.substr(0, at), folder));
    EXPECT_EQ(warnings, std::vector<std::string>{folder.Path("in.txt") + ": a NUL byte at offset " +
                                                 std::to_string(at) + " ends the text; the " +
                                                 std::to_string(text.size() - at) +
                                                 " bytes from it on were not read"});
  }
}

}  // namespace
