// Saving line lists: the bytes written, and what the writer adds to the replacing file.
#include "linetools/core/LineFileWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "os/FileError.h"
#include "tests/support/TempFolder.h"

namespace linecore {
namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;
using Names = std::set<std::string>;

void Save(const std::string& path, const std::vector<std::string>& lines) {
  LineFileWriter writer(path);
  for (const std::string& line : lines) writer.WriteLine(line);
  writer.Commit();
}

std::string Message(const std::string& path, const std::vector<std::string>& lines) {
  try {
    Save(path, lines);
  } catch (const os::FileError& error) {
    EXPECT_EQ(error.Path(), path);
    return error.what();
  }
  return "saved";
}

struct BytesCase {
  const char* name;
  std::vector<std::string> lines;
  std::string bytes;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BytesCase& c, std::ostream* out) {
  *out << c.name;
}

class LineFileWriterBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(LineFileWriterBytes, EveryLineEndsInCrLf) {
  TempFolder folder;
  const std::string path = folder.Path("out.txt");
  Save(path, GetParam().lines);
  EXPECT_EQ(ReadFile(path), GetParam().bytes);
}

std::vector<std::string> ManyLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 100000; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

const std::string kHugeLine(3 << 20, 'h');  // larger than the write buffer

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFileWriterBytes,
    testing::Values(BytesCase{"EmptyListGivesEmptyFile", {}, ""},
                    BytesCase{"OneLine", {"a"}, "a\r\n"},
                    BytesCase{"BlankAndEmptyLinesKept", {" a ", "", "   "}, " a \r\n\r\n   \r\n"},
                    BytesCase{"NoByteOrderMarkAdded", {"\xB0\xA1"}, "\xB0\xA1\r\n"},
                    BytesCase{"MoreThanTheBuffer", ManyLines(), Joined(ManyLines())},
                    BytesCase{"LineLargerThanTheBuffer",
                              {"a", kHugeLine, "b"},
                              "a\r\n" + kHugeLine + "\r\nb\r\n"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return info.param.name; });

// What the writer adds to the replacing file, whose contract tests/os holds: lines still in its
// buffer are not put in place without a Commit, and its failures reach the caller whole.
class LineFileWriterTarget : public testing::Test {
 protected:
  TempFolder folder_;
  const std::string target_ = folder_.Path("out.txt");
};

TEST_F(LineFileWriterTarget, WithoutCommitTheTargetStaysAsItWas) {
  WriteFile(target_, "old\r\n");
  {
    LineFileWriter writer(target_);
    writer.WriteLine("abandoned");
  }
  EXPECT_EQ(ReadFile(target_), "old\r\n");
  EXPECT_EQ(folder_.Names(), Names({"out.txt"}));
}

TEST_F(LineFileWriterTarget, MissingFolderCannotBeCreated) {
  const std::string path = folder_.Path("missing/out.txt");
  EXPECT_EQ(Message(path, {"x"}), "Cannot create file " + path);
}

// A full disk: /dev/full refuses every write with ENOSPC. A short line meets it when the buffer
// is flushed at the Commit, a line larger than the buffer when it is written.
TEST_F(LineFileWriterTarget, FailedWriteNamesTheFileAndTheCause) {
  for (const std::string& line : {std::string("x"), kHugeLine}) {
    EXPECT_EQ(Message("/dev/full", {line}), "Cannot write file /dev/full: No space left on device")
        << line.size() << "-byte line";
  }
}

// Gathers what the writer hands it, in order.
class TextSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override { text.append(data, size); }
  std::string text;
};

// Texts already ended, small and buffered or large and written past the buffer, among single
// lines: the bytes come out in the order they were given whichever way each went.
TEST(LineWriterEndedLines, KeepTheirPlaceAmongTheLines) {
  const std::string small = "s1\r\ns2\r\n";
  const std::string large = std::string(300 << 10, 'L') + "\r\n";
  const std::string nearlyFull = std::string((1 << 20) - 100, 'n') + "\r\n";
  const std::vector<std::vector<std::string>> cases = {
      {"a", small, "b"},
      {"a", large, "b", large},
      {small, nearlyFull, small, "c"},
      {"a", small, large, small, nearlyFull, "d"},
  };
  for (const std::vector<std::string>& pieces : cases) {
    TextSink sink;
    LineWriter writer(sink);
    std::string expected;
    for (const std::string& piece : pieces) {
      if (piece.ends_with("\r\n")) {
        writer.WriteEndedLines(piece);
        expected += piece;
      } else {
        writer.WriteLine(piece);
        expected += piece + "\r\n";
      }
    }
    writer.Flush();
    EXPECT_EQ(sink.text.size(), expected.size());
    EXPECT_TRUE(sink.text == expected);
  }
}

TEST(FileExists, OnlyForSomethingThatIsNotAFolder) {
  TempFolder folder;
  WriteFile(folder.Path("file.txt"), "");
  ASSERT_EQ(mkdir(folder.Path("folder").c_str(), 0700), 0);
  EXPECT_TRUE(FileExists(folder.Path("file.txt")));
  EXPECT_TRUE(FileExists("/dev/null"));
  EXPECT_FALSE(FileExists(folder.Path("folder")));
  EXPECT_FALSE(FileExists(folder.Path("missing.txt")));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace linecore
