// Blocks of whole lines: split anywhere else, a CR LF or a line would be cut in two.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "linetools/core/LineList.h"
#include "linetools/engine/BlockReader.h"
#include "os/PageMemory.h"
#include "tests/support/TempFolder.h"

namespace {

using linecore::LineList;
using lineengine::BlockReader;

std::vector<std::string> LinesOf(std::string_view text) {
  const LineList list = LineList::FromText(text);
  return std::vector<std::string>(list.begin(), list.end());
}

// The splitter reads whole aligned groups around its text: breaks just before and after it, in
// the same groups, must not count, whatever the text's offset from a group's start.
TEST(ForEachLineIn, SplitsAsALineListFromAnyOffset) {
  std::mt19937 random(3);
  // Two of the five bytes are breaks, so blank lines, CR LF and lone CR turn up often in texts of
  // 0 to 89 bytes.
  const char bytes[] = {'a', 'b', '\r', '\n', ' '};
  os::PageMemory memory(4096);
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 90, ' ');
    for (char& byte : text) byte = bytes[random() % sizeof bytes];
    const std::vector<std::string> expected = LinesOf(text);
    for (std::size_t offset = 0; offset < 48; ++offset) {
      SCOPED_TRACE(::testing::Message()
                   << "text " << ::testing::PrintToString(text) << " at offset " << offset);
      // Refilled for every offset, as the last copy left its bytes behind. The LF after the text
      // would complete a CR at its end if the splitter counted it.
      std::memset(memory.Data(), '\n', memory.Size());
      std::memcpy(memory.Data() + offset, text.data(), text.size());
      // A text that starts with LF must still count it as a break of its own, not as the second
      // half of this CR.
      if (offset > 0) memory.Data()[offset - 1] = '\r';
      std::vector<std::string> lines;
      const std::size_t count =
          lineengine::ForEachLineIn(std::string_view(memory.Data() + offset, text.size()),
                                    [&](std::string_view line) { lines.emplace_back(line); });
      EXPECT_EQ(lines, expected);
      EXPECT_EQ(count, expected.size());
    }
  }
}

TEST(BlockReader, BlocksHoldWholeLinesAndTogetherTheWholeText) {
  // The text with a NUL needs its length of 11 given, or the string would end at the NUL.
  const std::string texts[] = {
      "a\r\nb\r\nc\r\n",
      "a\rb\rc",
      "\r\n\r\n\r",
      "ab\r",
      "abc\r\ndef",
      "\n\n\nx",
      "long line without a break at all",
      std::string("ab\r\ncd\0ef\r\n", 11),
      "x\r\r\n\n\r",
  };
  testsupport::TempFolder folder;
  for (const std::string& text : texts) {
    // At size 1 even a CR LF is larger than a block and must still come back uncut; 64 is more
    // than any of the texts.
    for (const std::size_t blockSize : {1, 2, 3, 5, 64}) {
      SCOPED_TRACE(::testing::Message()
                   << "block " << blockSize << ", text " << ::testing::PrintToString(text));
      testsupport::WriteFile(folder.Path("in.txt"), text);
      const int fd = open(folder.Path("in.txt").c_str(), O_RDONLY);
      BlockReader reader(fd, "in.txt", blockSize);
      std::string joined;
      std::vector<std::string> lines;
      for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
        // A pair cut here would count as two breaks: "a\r" and "\nb" split on their own give a
        // blank line between a and b.
        if (!joined.empty() && joined.back() == '\r') {
          EXPECT_NE(block.front(), '\n');
        }
        joined += block;
        for (const std::string& line : LinesOf(block)) lines.push_back(line);
      }
      close(fd);
      // Without a NUL, find returns npos and the whole text is expected. "ab\r\ncd\0ef\r\n" leaves
      // "ab\r\ncd", so the NUL is reported at 6.
      const std::string expected = text.substr(0, text.find('\0'));
      EXPECT_EQ(joined, expected);
      EXPECT_EQ(reader.EndingNul(), expected.size() < text.size()
                                        ? std::optional<std::uint64_t>(expected.size())
                                        : std::nullopt);
      EXPECT_EQ(lines, LinesOf(expected));
    }
  }
}

TEST(BlockReader, ReadsAPipeWrittenInPieces) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    // Two pieces end in a CR whose LF comes only with the next write, and "two" ends without its
    // break. The pause makes it likely that the reader meets each piece alone.
    for (const char* piece : {"one\r", "\ntwo", "\r\nthree\r", "\nfour"}) {
      ASSERT_GT(write(ends[1], piece, std::char_traits<char>::length(piece)), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The reader sees the end of the input only once the write end is closed; until then its last
    // Next would keep waiting.
    close(ends[1]);
  });
  BlockReader reader(ends[0], "pipe", 4);
  std::vector<std::string> lines;
  for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next())
    for (const std::string& line : LinesOf(block)) lines.push_back(line);
  writer.join();
  close(ends[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(BlockReader, StopsWaitingOnAPipeWhenAskedTo) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  lineengine::StopFlag stop;
  std::thread asker([&] {
    // The delay lets Next start waiting first. Nothing is written and the write end stays open, so
    // only the flag can end the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Raise(2);
  });
  BlockReader reader(ends[0], "pipe", 16, &stop);
  EXPECT_THROW(reader.Next(), lineengine::RunStopped);
  asker.join();
  close(ends[0]);
  close(ends[1]);
}

TEST(BlockReader, AReadErrorNamesTheFileAndTheCause) {
  testsupport::TempFolder folder;
  // A folder can be opened for reading, but reading bytes from it fails, which gives an error
  // after a successful open.
  const int fd = open(folder.Path("").c_str(), O_RDONLY | O_DIRECTORY);
  BlockReader reader(fd, "the folder", 16);
  try {
    reader.Next();
    // Unlike FAIL, this does not return from the test, so the descriptor is still closed below.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Cannot read file the folder: Is a directory");
  }
  close(fd);
}

}  // namespace
