// The page's file stream: a regular target replaced only once everything is written, its
// permissions and links kept; failures that leave an existing file as it was and nothing beside
// it; devices written in place.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/BrowserError.h"
#include "editor/ReplacingFileStream.h"

namespace {

using pagewell::BrowserError;
using pagewell::ReplacingFileStream;

class ReplacingFileStreamTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return (folder_.path() + "/" + name).toStdString(); }
  static void Put(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  static QByteArray Read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  QStringList Entries() const {
    return QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  static void Save(const std::string& path, const QByteArray& bytes) {
    ReplacingFileStream stream(path);
    stream.Write(bytes.constData(), bytes.size());
    stream.Commit();
  }

  QTemporaryDir folder_;
};

TEST_F(ReplacingFileStreamTest, CreatesAMissingFileWithTheUsualMode) {
  Save(Path("new.html"), "<html></html>");
  EXPECT_EQ(Read(Path("new.html")), QByteArray("<html></html>"));
  EXPECT_EQ(Entries(), QStringList("new.html"));
  struct stat info;
  ASSERT_EQ(stat(Path("new.html").c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
}

TEST_F(ReplacingFileStreamTest, ReplacesAnExistingFileKeepingItsPermissions) {
  Put(Path("page.html"), "an older and longer page");
  ASSERT_EQ(chmod(Path("page.html").c_str(), 0640), 0);
  Save(Path("page.html"), "new");
  EXPECT_EQ(Read(Path("page.html")), QByteArray("new"));
  struct stat info;
  ASSERT_EQ(stat(Path("page.html").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), QStringList("page.html"));
}

TEST_F(ReplacingFileStreamTest, WritesThroughALinkAndKeepsTheLink) {
  Put(Path("real.html"), "old");
  ASSERT_EQ(symlink("real.html", Path("link.html").c_str()), 0);
  Save(Path("link.html"), "new");
  EXPECT_EQ(Read(Path("real.html")), QByteArray("new"));
  struct stat info;
  ASSERT_EQ(lstat(Path("link.html").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ReplacingFileStreamTest, WithoutCommitTheTargetStaysAsItWas) {
  Put(Path("page.html"), "old");
  {
    ReplacingFileStream stream(Path("page.html"));
    stream.Write("partial", 7);
  }
  EXPECT_EQ(Read(Path("page.html")), QByteArray("old"));
  EXPECT_EQ(Entries(), QStringList("page.html"));
}

TEST_F(ReplacingFileStreamTest, CannotCreateNamesThePath) {
  const std::string missingFolder = Path("no-such-folder/page.html");
  try {
    ReplacingFileStream stream(missingFolder);
    FAIL() << "created";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + missingFolder);
  }
  ASSERT_TRUE(QDir(folder_.path()).mkdir("sub"));
  EXPECT_THROW(ReplacingFileStream stream(Path("sub")), std::runtime_error);
}

TEST_F(ReplacingFileStreamTest, ReadOnlyTargetOrFolderIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
  Put(Path("locked.html"), "old");
  ASSERT_EQ(chmod(Path("locked.html").c_str(), 0444), 0);
  EXPECT_THROW(ReplacingFileStream stream(Path("locked.html")), std::runtime_error);
  EXPECT_EQ(Read(Path("locked.html")), QByteArray("old"));
  ASSERT_EQ(chmod(folder_.path().toLocal8Bit().constData(), 0555), 0);
  EXPECT_THROW(ReplacingFileStream stream(Path("new.html")), std::runtime_error);
  ASSERT_EQ(chmod(folder_.path().toLocal8Bit().constData(), 0755), 0);
}

TEST_F(ReplacingFileStreamTest, ADeviceIsWrittenInPlaceAndItsFailureReported) {
  // /dev/full is replaced by nothing: a rename over it would take the device away.
  ReplacingFileStream stream("/dev/full");
  EXPECT_THROW(stream.Write("x", 1), BrowserError);
  struct stat info;
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  ReplacingFileStream null("/dev/null");
  null.Write("x", 1);
  null.Commit();
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(ReplacingFileStreamTest, AFailedWriteLeavesNoPartialFile) {
  // A file size limit stands in for a full disk: the write past it fails.
  Put(Path("page.html"), "old");
  struct rlimit original;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  struct rlimit small = original;
  small.rlim_cur = 4;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ReplacingFileStream stream(Path("page.html"));
  EXPECT_THROW(stream.Write("longer than four bytes", 22), BrowserError);
  EXPECT_THROW(stream.Commit(), BrowserError);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
  EXPECT_EQ(Read(Path("page.html")), QByteArray("old"));
  EXPECT_EQ(Entries(), QStringList("page.html"));
}

}  // namespace
