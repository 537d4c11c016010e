// Reading a known number of bytes: however the reads come, from where the descriptor stands, and
// failures that name the file and the cause.
#include "os/ReadAll.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "os/FileError.h"
#include "os/WriteAll.h"
#include "tests/support/TempFolder.h"

namespace os {
namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(ReadAll, GathersShortReadsFromWhereTheDescriptorStands) {
  // More than a pipe holds, so that every read returns part of what is asked.
  std::string sent(std::size_t{1} << 18, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    EXPECT_EQ(WriteAll(ends[1], sent.data(), sent.size()), 0);
    close(ends[1]);
  });
  EXPECT_EQ(ReadAll(ends[0], 5, "pipe"), sent.substr(0, 5));
  EXPECT_TRUE(ReadAll(ends[0], sent.size() - 5, "pipe") == sent.substr(5));
  EXPECT_EQ(ReadAll(ends[0], 0, "pipe"), "");
  writer.join();
  close(ends[0]);
}

TEST(ReadAll, FailureNamesTheFileAndTheCause) {
  TempFolder folder;
  const std::string path = folder.Path("part-3");
  WriteFile(path, "0123456789");
  const int file = open(path.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  const int folderFd = open(folder.Path("").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folderFd, 0);
  struct Case {
    const char* what;
    int fd;
    off_t from;
    std::size_t size;
    int cause;
  } cases[] = {{"file ends first", file, 4, 7, EIO},
               {"a folder", folderFd, 0, 1, EISDIR},
               {"no descriptor", -1, 0, 1, EBADF}};
  for (const Case& c : cases) {
    if (c.fd >= 0) lseek(c.fd, c.from, SEEK_SET);
    try {
      ReadAll(c.fd, c.size, path);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const FileError& error) {
      EXPECT_EQ(error.Path(), path) << c.what;
      EXPECT_EQ(error.what(), "Cannot read file " + path + ": " + std::strerror(c.cause)) << c.what;
    }
  }
  lseek(file, 4, SEEK_SET);
  EXPECT_EQ(ReadAll(file, 6, path), "456789");
  close(file);
  close(folderFd);
}

}  // namespace
}  // namespace os
