// Saving line lists: the bytes written, the atomic replacement of a target and its failures.
#include "linetools/core/LineFileWriter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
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

mode_t Permissions(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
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

class LineFileWriterTarget : public testing::Test {
 protected:
  TempFolder folder_;
  const std::string target_ = folder_.Path("out.txt");
};

TEST_F(LineFileWriterTarget, ReplacesAnExistingFileKeepingItsPermissions) {
  WriteFile(target_, "old contents that are longer than the new\r\n");
  ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
  Save(target_, {"new"});
  EXPECT_EQ(ReadFile(target_), "new\r\n");
  EXPECT_EQ(Permissions(target_), 0640u);
  EXPECT_EQ(folder_.Names(), Names({"out.txt"}));
}

// A replacement made by root must not take the file away from its owner.
TEST_F(LineFileWriterTarget, ReplacementKeepsTheOwnerWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  constexpr uid_t kOther = 65534;
  WriteFile(target_, "old\r\n");
  ASSERT_EQ(chown(target_.c_str(), kOther, kOther), 0);
  Save(target_, {"new"});
  struct stat info {};
  ASSERT_EQ(stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOther);
  EXPECT_EQ(info.st_gid, kOther);
}

TEST_F(LineFileWriterTarget, NewFileTakesTheUmask) {
  const mode_t previous = umask(027);
  Save(target_, {"x"});
  umask(previous);
  EXPECT_EQ(Permissions(target_), 0640u);
}

TEST_F(LineFileWriterTarget, FollowsSymbolicLinksAndKeepsThem) {
  ASSERT_EQ(mkdir(folder_.Path("real").c_str(), 0700), 0);
  const std::string real = folder_.Path("real/data.txt");
  WriteFile(real, "old\r\n");
  // A relative link leading to an absolute one.
  ASSERT_EQ(symlink(real.c_str(), folder_.Path("absolute").c_str()), 0);
  ASSERT_EQ(symlink("absolute", target_.c_str()), 0);

  Save(target_, {"new"});

  EXPECT_EQ(ReadFile(real), "new\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(target_));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_.Path("absolute")));
  EXPECT_EQ(folder_.Names(), Names({"absolute", "out.txt", "real"}));
}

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

TEST_F(LineFileWriterTarget, FolderAsTargetCannotBeCreated) {
  ASSERT_EQ(mkdir(target_.c_str(), 0700), 0);
  EXPECT_EQ(Message(target_, {"x"}), "Cannot create file " + target_);
}

TEST_F(LineFileWriterTarget, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  WriteFile(target_, "keep\r\n");
  ASSERT_EQ(chmod(target_.c_str(), 0444), 0);
  EXPECT_EQ(Message(target_, {"x"}), "Cannot create file " + target_);
  EXPECT_EQ(ReadFile(target_), "keep\r\n");
}

// A full disk: /dev/full refuses every write with ENOSPC.
TEST_F(LineFileWriterTarget, DeviceIsWrittenInPlaceAndItsFailureReported) {
  ASSERT_EQ(symlink("/dev/full", target_.c_str()), 0);
  for (const std::string& path : {std::string("/dev/full"), target_}) {
    EXPECT_EQ(Message(path, {"x"}), "Cannot write file " + path + ": No space left on device");
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  EXPECT_TRUE(std::filesystem::is_symlink(target_));
  EXPECT_EQ(folder_.Names(), Names({"out.txt"}));
}

TEST_F(LineFileWriterTarget, PipeIsWrittenInPlace) {
  ASSERT_EQ(mkfifo(target_.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadFile(target_); });
  Save(target_, {"a", "b"});
  reader.join();
  EXPECT_EQ(received, "a\r\nb\r\n");
  EXPECT_TRUE(std::filesystem::is_fifo(target_));
  EXPECT_EQ(folder_.Names(), Names({"out.txt"}));
}

// A folder appearing at the target while the file is written makes the final rename fail.
TEST_F(LineFileWriterTarget, FailedRenameRemovesTheTemporaryFile) {
  LineFileWriter writer(target_);
  writer.WriteLine("x");
  ASSERT_EQ(mkdir(target_.c_str(), 0700), 0);
  try {
    writer.Commit();
    FAIL() << "committed over a folder";
  } catch (const os::FileError& error) {
    EXPECT_STREQ(error.what(), ("Cannot write file " + target_ + ": Is a directory").c_str());
  }
  EXPECT_EQ(folder_.Names(), Names({"out.txt"}));
  EXPECT_TRUE(std::filesystem::is_directory(target_));
}

// Lowers the file-size limit so that writes fail with EFBIG, as on a file system that is full.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
};

TEST_F(LineFileWriterTarget, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const std::string old(5000, 'o');
  WriteFile(target_, old);
  std::string message;
  {
    FileSizeLimit limit(1000);
    message = Message(target_, std::vector<std::string>(100, std::string(50, 'n')));
  }
  EXPECT_EQ(message, "Cannot write file " + target_ + ": File too large");
  EXPECT_EQ(ReadFile(target_), old);
  EXPECT_EQ(folder_.Names(), Names({"out.txt"}));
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
