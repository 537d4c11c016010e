// The page's file stream as the editor uses it: bytes written through the Stream interface, the
// error each failure becomes, and no save without Commit. The replacing file's own contract is
// tested in tests/os.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include "editor/BrowserError.h"
#include "editor/ReplacingFileStream.h"
#include "editor/Stream.h"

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

  QTemporaryDir folder_;
};

TEST_F(ReplacingFileStreamTest, WritesWhatTheStreamIsGivenOnCommit) {
  Put(Path("page.html"), "an older and longer page");
  ReplacingFileStream file(Path("page.html"));
  pagewell::Stream& stream = file;
  stream.Write("<html>", 6);
  stream.Write("", 0);
  stream.Write("</html>", 7);
  file.Commit();
  EXPECT_EQ(Read(Path("page.html")), QByteArray("<html></html>"));
  EXPECT_EQ(Entries(), QStringList("page.html"));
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

// Not a BrowserError: the window reports a refused path with the default error box.
TEST_F(ReplacingFileStreamTest, ARefusedPathIsARuntimeErrorNamingIt) {
  const std::string missingFolder = Path("no-such-folder/page.html");
  try {
    ReplacingFileStream stream(missingFolder);
    FAIL() << "created";
  } catch (const BrowserError&) {
    FAIL() << "reported as a failed save";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + missingFolder);
  }
}

// The window reports a BrowserError as a failed save.
TEST_F(ReplacingFileStreamTest, AFailedWriteIsABrowserErrorNamingTheFileAndCause) {
  ReplacingFileStream stream("/dev/full");
  try {
    stream.Write("x", 1);
    FAIL() << "wrote to /dev/full";
  } catch (const BrowserError& error) {
    EXPECT_STREQ(error.what(), "Cannot write file /dev/full: No space left on device");
  }
  EXPECT_THROW(stream.Commit(), BrowserError);
}

// A folder appearing at the target while the page is written makes the final rename fail.
TEST_F(ReplacingFileStreamTest, AFailedCommitIsABrowserErrorNamingTheFileAndCause) {
  ReplacingFileStream stream(Path("page.html"));
  stream.Write("new", 3);
  ASSERT_EQ(mkdir(Path("page.html").c_str(), 0700), 0);
  try {
    stream.Commit();
    FAIL() << "committed over a folder";
  } catch (const BrowserError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot write file " + Path("page.html") + ": Is a directory");
  }
  EXPECT_EQ(Entries(), QStringList("page.html"));
}

}  // namespace
