// Linesift's result list: the lines read back as appended, and the bytes a save writes.
#include "linetools/core/ResultList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "linetools/core/LineFileWriter.h"
#include "os/FileError.h"
#include "tests/support/TempFolder.h"

namespace linecore {
namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

Lines Read(const ResultList& list) {
  Lines lines;
  for (const std::string_view line : list) lines.emplace_back(line);
  return lines;
}

ResultList Of(const Lines& lines) {
  ResultList list;
  for (const std::string& line : lines) list.Append(line);
  return list;
}

// Each line gets its own CR LF, the last one too: {"x", ""} gives "x\r\n\r\n", and no lines give
// no bytes.
std::string WithBreaks(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

TEST(ResultList, ReadsBackEveryLineInOrder) {
  // The two blank lines and the second "b" would go missing if the list dropped blanks or merged
  // equal lines.
  const Lines lines{"b", "", "a b", "\x80\xa1", "", "b"};
  const ResultList list = Of(lines);
  EXPECT_EQ(list.Count(), lines.size());
  EXPECT_EQ(Read(list), lines);
}

TEST(ResultList, ClearEmptiesAndAllowsNewLines) {
  ResultList list = Of({"x", "y"});
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(Read(list), Lines{});
  list.Append("z");
  EXPECT_EQ(Read(list), Lines{"z"});
}

TEST(ResultList, MoveTakesTheLines) {
  ResultList from = Of({"x", ""});
  // The target already holds a line, so an assignment that added to it instead of replacing it
  // would show.
  ResultList to = Of({"old"});
  to = std::move(from);
  EXPECT_EQ(Read(to), (Lines{"x", ""}));
  ResultList constructed(std::move(to));
  EXPECT_EQ(Read(constructed), (Lines{"x", ""}));
}

// Enough lines to grow the buffer many times, one far larger than a save's piece, so pieces end
// at lines of every length and a line of one piece is never cut.
TEST(ResultList, ManyAndLongLinesSurviveGrowthAndSave) {
  Lines lines;
  for (int i = 0; i < 300000; ++i)
    lines.push_back(std::string(static_cast<std::size_t>(i % 53), 'a' + i % 26));
  lines.insert(lines.begin() + 1000, std::string(3 << 20, 'L'));
  // A blank last line makes the file end in two breaks, its own and that of the line before it.
  lines.push_back("");
  const ResultList list = Of(lines);
  EXPECT_EQ(Read(list), lines);

  TempFolder folder;
  const std::string path = folder.Path("result.txt");
  list.Save(path);
  EXPECT_EQ(ReadFile(path), WithBreaks(lines));
}

TEST(ResultList, SaveWritesCrLfAfterEveryLineAndKeepsTheList) {
  TempFolder folder;
  const std::string path = folder.Path("result.txt");
  // These 24 bytes outnumber the 14 that are saved, so writing over them without shortening the
  // file would leave a tail.
  WriteFile(path, "older and longer content");
  const ResultList list = Of({"one", "", "three"});
  list.Save(path);
  EXPECT_EQ(ReadFile(path), "one\r\n\r\nthree\r\n");
  list.Save(path);
  EXPECT_EQ(ReadFile(path), "one\r\n\r\nthree\r\n");
  EXPECT_EQ(Read(list), (Lines{"one", "", "three"}));
}

TEST(ResultList, EmptyListSavesAnEmptyFile) {
  TempFolder folder;
  const std::string path = folder.Path("result.txt");
  WriteFile(path, "old");
  ResultList().Save(path);
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(ReadFile(path), "");
}

TEST(ResultList, SaveIntoAFolderFailsAndLeavesNothingBehind) {
  TempFolder folder;
  const ResultList list = Of({"x"});
  // The first path is the folder itself, the second lies in a folder that does not exist.
  EXPECT_THROW(list.Save(folder.Path("")), os::FileError);
  EXPECT_THROW(list.Save(folder.Path("missing/result.txt")), os::FileError);
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace linecore
