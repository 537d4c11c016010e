// A mapped input that another program cuts short must end the run with a message naming the file,
// not with a bus error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <sys/mman.h>

#include "linetools/engine/MappedFile.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(MappedFileTest, ReadingPastAShortenedEndFailsNamingTheFile) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  TempFolder folder;
  const std::string path = folder.Path("list.txt");
  WriteFile(path, std::string(3 * 4096, 'a'));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const lineengine::MappedFile file(fd, 3 * 4096, path);
  EXPECT_EQ(file.Text()[2 * 4096], 'a');

  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EXIT(
      {
        volatile char past = file.Text()[2 * 4096];
        (void)past;
      },
      testing::ExitedWithCode(1), "Cannot read file .*list.txt: the file was cut short");
  close(fd);
}

// A bus error elsewhere, once the handler is in place, must still end the process by the signal
// rather than fault again and again.
TEST(MappedFileTest, OtherBusErrorsKeepTheirDefaultCourse) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  TempFolder folder;
  const std::string guardedPath = folder.Path("guarded.txt");
  const std::string otherPath = folder.Path("other.txt");
  WriteFile(guardedPath, "line\n");
  WriteFile(otherPath, std::string(2 * 4096, 'b'));
  const int guardedFd = open(guardedPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int otherFd = open(otherPath.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(guardedFd, 0);
  ASSERT_GE(otherFd, 0);
  const lineengine::MappedFile guarded(guardedFd, 5, guardedPath);
  void* other = mmap(nullptr, 2 * 4096, PROT_READ, MAP_PRIVATE, otherFd, 0);
  ASSERT_NE(other, MAP_FAILED);

  ASSERT_EQ(truncate(otherPath.c_str(), 0), 0);
  EXPECT_EXIT(
      {
        volatile char past = static_cast<const char*>(other)[4096];
        (void)past;
      },
      testing::KilledBySignal(SIGBUS), "");
  munmap(other, 2 * 4096);
  close(otherFd);
  close(guardedFd);
}

}  // namespace
