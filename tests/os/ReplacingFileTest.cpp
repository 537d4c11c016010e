// The replacing file's contract over the kinds of target a save meets: where the bytes land, that
// a failure leaves everything as it was, and that nothing is left beside the target.
#include "os/ReplacingFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "os/CommitGate.h"
#include "os/FileError.h"
#include "os/Paths.h"
#include "tests/support/ResourceLimit.h"
#include "tests/support/TempFolder.h"

namespace os {
namespace {

using testsupport::ReadFile;
using testsupport::ResourceLimit;
using testsupport::TempFolder;
using testsupport::WriteFile;

const std::string kOld = "old contents, longer than the new\n";
const std::string kNew = "new contents\n";
constexpr mode_t kUmask = 027;

// Everything under a folder, hidden entries included, as a save may change it: a file's mode,
// owner and bytes, a link's target, the kind of anything else.
using Scene = std::map<std::string, std::string>;

std::string FileEntry(const struct stat& info, const std::string& bytes) {
  std::ostringstream entry;
  entry << "file " << std::oct << (info.st_mode & 07777) << std::dec << ' ' << info.st_uid << ':'
        << info.st_gid << ' ' << bytes;
  return entry.str();
}

Scene Describe(const std::filesystem::path& root) {
  Scene scene;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().lexically_relative(root).string();
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    if (S_ISREG(info.st_mode)) {
      scene[name] = FileEntry(info, ReadFile(path));
    } else if (S_ISLNK(info.st_mode)) {
      scene[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISDIR(info.st_mode)) {
      scene[name] = "folder";
    } else if (S_ISFIFO(info.st_mode)) {
      scene[name] = "pipe";
    } else {
      scene[name] = "other";
    }
  }
  return scene;
}

// Names in a device's folder that contain the device's name: a temporary file beside it would.
std::set<std::string> NamesLike(const std::string& device) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(device))) {
    const std::string name = entry.path().filename().string();
    if (name.find(NameOf(device)) != std::string::npos) names.insert(name);
  }
  return names;
}

// What a new file gets from a plain create: the mode the umask leaves, our user, and our group
// or a set-group-ID folder's.
struct stat NewFileStat(const std::string& folder) {
  struct stat info {};
  EXPECT_EQ(stat(folder.c_str(), &info), 0) << folder;
  const gid_t group = (info.st_mode & S_ISGID) ? info.st_gid : getegid();
  info = {};
  info.st_mode = 0666 & ~kUmask;
  info.st_uid = geteuid();
  info.st_gid = group;
  return info;
}

// A user that is not us: nobody, unless we are nobody.
uid_t OtherUser() {
  return geteuid() == 65534 ? 65533 : 65534;
}

// Root, or anyone else holding the capability, writes past permissions.
bool PermissionsBind() {
  TempFolder folder;
  const std::string probe = folder.Path("probe");
  WriteFile(probe, "");
  EXPECT_EQ(chmod(probe.c_str(), 0444), 0);
  const int fd = open(probe.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd < 0;
}

bool MayGiveFilesAway() {
  TempFolder folder;
  const std::string probe = folder.Path("probe");
  WriteFile(probe, "");
  return chown(probe.c_str(), OtherUser(), OtherUser()) == 0;
}

enum class Fault {
  kNone,
  kNoCommit,            // the file is dropped without a Commit
  kFileSizeLimit,       // writes past a few bytes fail, as on a full disk
  kFolderBeforeCommit,  // a folder appears at the target, so the final rename fails
};

enum class Needs { kNothing, kBindingPermissions, kGivingFilesAway };

struct TargetCase {
  const char* name;
  void (*lay)(const TempFolder&);  // the folder before the save
  const char* path;                // saved to: inside the folder unless absolute
  Fault fault;
  // "saved", "dropped" or the failure's message with @ for the path saved to.
  const char* outcome;
  // After a save: the file in the folder that holds the bytes, or null for one written in place.
  const char* lands;
  Needs needs;
};

// Names the case in test listings instead of dumping its fields.
void PrintTo(const TargetCase& c, std::ostream* out) {
  *out << c.name;
}

void Nothing(const TempFolder&) {}

void Put(const TempFolder& folder, const char* name, mode_t mode) {
  WriteFile(folder.Path(name), kOld);
  ASSERT_EQ(chmod(folder.Path(name).c_str(), mode), 0);
}

void Link(const TempFolder& folder, const std::string& target, const char* name) {
  ASSERT_EQ(symlink(target.c_str(), folder.Path(name).c_str()), 0) << name;
}

void Folder(const TempFolder& folder, const char* name) {
  ASSERT_EQ(mkdir(folder.Path(name).c_str(), 0700), 0) << name;
}

void OldFile(const TempFolder& f) {
  Put(f, "out", 0604);
}
// Set-user-ID too: giving the replacement its owner clears that bit, so the mode must come after.
void OldFileOfAnotherUser(const TempFolder& f) {
  Put(f, "out", 04754);
  ASSERT_EQ(chown(f.Path("out").c_str(), OtherUser(), OtherUser()), 0);
  ASSERT_EQ(chmod(f.Path("out").c_str(), 04754), 0);
}
void LinkToOldFile(const TempFolder& f) {
  Put(f, "real", 0604);
  Link(f, "real", "out");
}
// Relative, then absolute, then relative to the folder of the link that holds it.
void ChainOfLinks(const TempFolder& f) {
  Folder(f, "sub");
  Put(f, "sub/real", 0604);
  Link(f, "real", "sub/inner");
  Link(f, f.Path("sub/inner"), "absolute");
  Link(f, "absolute", "out");
}
void DanglingLink(const TempFolder& f) {
  Folder(f, "sub");
  Link(f, "sub/new", "out");
}
void LinkLoop(const TempFolder& f) {
  Link(f, "out", "out");
}
void FolderAtTarget(const TempFolder& f) {
  Folder(f, "out");
}
void ReadOnlyFile(const TempFolder& f) {
  Put(f, "out", 0444);
}
void FileInReadOnlyFolder(const TempFolder& f) {
  Folder(f, "locked");
  Put(f, "locked/out", 0644);
  ASSERT_EQ(chmod(f.Path("locked").c_str(), 0555), 0);
}
void LinkToFullDevice(const TempFolder& f) {
  Link(f, "/dev/full", "out");
}
void Pipe(const TempFolder& f) {
  ASSERT_EQ(mkfifo(f.Path("out").c_str(), 0600), 0);
}

class ReplacingFileContract : public testing::TestWithParam<TargetCase> {
 protected:
  void SetUp() override { previousUmask_ = umask(kUmask); }
  void TearDown() override {
    umask(previousUmask_);
    // A read-only folder would keep its files from being removed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root()))
      if (entry.symlink_status().type() == std::filesystem::file_type::directory)
        chmod(entry.path().c_str(), 0700);
  }

  std::filesystem::path Root() const {
    return std::filesystem::path(folder_.Path("x")).parent_path();
  }

  // Saves kNew as the row's fault lets it; the outcome as the table states it.
  std::string Save(const std::string& path, Fault fault) {
    try {
      ReplacingFile file(path);
      try {
        std::optional<ResourceLimit> limit;
        if (fault == Fault::kFileSizeLimit) limit.emplace(RLIMIT_FSIZE, 4);
        file.Write(kNew.data(), kNew.size());
      } catch (const FileError&) {
        // A caller that commits all the same must not put the partial file in place.
        EXPECT_THROW(file.Commit(), FileError);
        throw;
      }
      if (fault == Fault::kFolderBeforeCommit) {
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
      }
      if (fault == Fault::kNoCommit) return "dropped";
      file.Commit();
      return "saved";
    } catch (const FileError& error) {
      EXPECT_EQ(error.Path(), path);
      return error.what();
    }
  }

  TempFolder folder_;
  mode_t previousUmask_ = 0;
};

TEST_P(ReplacingFileContract, LeavesTheTargetAsStated) {
  const TargetCase& row = GetParam();
  if (row.needs == Needs::kBindingPermissions && !PermissionsBind())
    GTEST_SKIP() << "permissions do not stop this user, so a refusal cannot be seen";
  if (row.needs == Needs::kGivingFilesAway && !MayGiveFilesAway())
    GTEST_SKIP() << "only root may give a file to another user";

  row.lay(folder_);
  if (HasFatalFailure()) return;
  const std::string path = row.path[0] == '/' ? row.path : folder_.Path(row.path);
  const Scene before = Describe(Root());
  Scene expected = before;
  if (row.lands != nullptr && std::string(row.outcome) == "saved") {
    const std::string lands = folder_.Path(row.lands);
    struct stat old {};
    const struct stat kept = lstat(lands.c_str(), &old) == 0 ? old : NewFileStat(FolderOf(lands));
    expected[row.lands] = FileEntry(kept, kNew);
  }
  if (row.fault == Fault::kFolderBeforeCommit) expected[row.path] = "folder";

  // A device is written where it is: it stays that device, with nothing new beside it.
  struct stat device {};
  const bool isDevice = stat(path.c_str(), &device) == 0 && S_ISCHR(device.st_mode);
  const std::string devicePath = isDevice ? std::filesystem::canonical(path).string() : "";
  const std::set<std::string> besideDevice =
      isDevice ? NamesLike(devicePath) : std::set<std::string>{};

  // A pipe needs a reader to be opened for writing; the bytes wait in it until read back.
  int pipeReader = -1;
  if (before.count(row.path) && before.at(row.path) == "pipe")
    pipeReader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

  std::string outcome = row.outcome;
  if (const std::size_t at = outcome.find('@'); at != std::string::npos)
    outcome.replace(at, 1, path);
  EXPECT_EQ(Save(path, row.fault), outcome);

  EXPECT_EQ(Describe(Root()), expected);
  if (isDevice) {
    struct stat after {};
    ASSERT_EQ(stat(devicePath.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, device.st_rdev);
    EXPECT_EQ(NamesLike(devicePath), besideDevice);
  }
  if (pipeReader >= 0) {
    char received[64];
    const ssize_t size = read(pipeReader, received, sizeof received);
    close(pipeReader);
    EXPECT_EQ(std::string(received, size > 0 ? static_cast<std::size_t>(size) : 0), kNew);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ReplacingFileContract,
    testing::Values(
        TargetCase{"NewFile", Nothing, "out", Fault::kNone, "saved", "out", Needs::kNothing},
        TargetCase{"ExistingFileKeepsItsMode", OldFile, "out", Fault::kNone, "saved", "out",
                   Needs::kNothing},
        TargetCase{"ExistingFileKeepsItsOwner", OldFileOfAnotherUser, "out", Fault::kNone, "saved",
                   "out", Needs::kGivingFilesAway},
        TargetCase{"LinkFollowedAndKept", LinkToOldFile, "out", Fault::kNone, "saved", "real",
                   Needs::kNothing},
        TargetCase{"ChainOfLinksFollowedAndKept", ChainOfLinks, "out", Fault::kNone, "saved",
                   "sub/real", Needs::kNothing},
        TargetCase{"DanglingLinkGetsItsFile", DanglingLink, "out", Fault::kNone, "saved", "sub/new",
                   Needs::kNothing},
        TargetCase{"LinkLoopRefused", LinkLoop, "out", Fault::kNone, "Cannot create file @",
                   nullptr, Needs::kNothing},
        TargetCase{"MissingFolderRefused", Nothing, "missing/out", Fault::kNone,
                   "Cannot create file @", nullptr, Needs::kNothing},
        TargetCase{"FolderRefused", FolderAtTarget, "out", Fault::kNone, "Cannot create file @",
                   nullptr, Needs::kNothing},
        TargetCase{"ReadOnlyFileRefused", ReadOnlyFile, "out", Fault::kNone, "Cannot create file @",
                   nullptr, Needs::kBindingPermissions},
        TargetCase{"ReadOnlyFolderRefused", FileInReadOnlyFolder, "locked/out", Fault::kNone,
                   "Cannot create file @", nullptr, Needs::kBindingPermissions},
        TargetCase{"DeviceWrittenInPlace", Nothing, "/dev/null", Fault::kNone, "saved", nullptr,
                   Needs::kNothing},
        TargetCase{"FullDeviceReportsTheCause", LinkToFullDevice, "out", Fault::kNone,
                   "Cannot write file @: No space left on device", nullptr, Needs::kNothing},
        TargetCase{"PipeWrittenInPlace", Pipe, "out", Fault::kNone, "saved", nullptr,
                   Needs::kNothing},
        TargetCase{"FailedWriteKeepsTheOldFile", OldFile, "out", Fault::kFileSizeLimit,
                   "Cannot write file @: File too large", nullptr, Needs::kNothing},
        TargetCase{"FailedWriteLeavesNoNewFile", Nothing, "out", Fault::kFileSizeLimit,
                   "Cannot write file @: File too large", nullptr, Needs::kNothing},
        TargetCase{"FailedRenameLeavesNoTemporaryFile", Nothing, "out", Fault::kFolderBeforeCommit,
                   "Cannot write file @: Is a directory", nullptr, Needs::kNothing},
        TargetCase{"DroppedWithoutCommitKeepsTheOldFile", OldFile, "out", Fault::kNoCommit,
                   "dropped", nullptr, Needs::kNothing}),
    [](const testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

// Paths that name an open descriptor write where it stands, as standard output would: whatever
// the file held stays, and nothing is renamed over it.
TEST(ReplacingFileDescriptors, WriteThroughTheOpenDescriptor) {
  TempFolder folder;
  const std::string file = folder.Path("log");
  for (const std::string form : {"/dev/fd/", "/proc/self/fd/", "link to /dev/fd/"}) {
    SCOPED_TRACE(form);
    WriteFile(file, kOld);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string path = form + std::to_string(fd);
    if (form.starts_with("link to ")) {
      path = folder.Path("link");
      std::filesystem::remove(path);
      ASSERT_EQ(symlink(("/dev/fd/" + std::to_string(fd)).c_str(), path.c_str()), 0);
    }
    {
      ReplacingFile replacing(path);
      replacing.Write(kNew.data(), kNew.size());
      replacing.Commit();
    }
    EXPECT_EQ(write(fd, "!", 1), 1);  // the descriptor stays open and ours
    close(fd);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(file), kOld + kNew + "!");
    std::filesystem::remove(folder.Path("link"));
    EXPECT_EQ(folder.Names(), std::set<std::string>{"log"});
  }
}

TEST(ReplacingFileDescriptors, ClosedDescriptorRefusedWithItsCause) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string path = "/dev/fd/" + std::to_string(fd);
  try {
    ReplacingFile file(path);
    ADD_FAILURE() << "a closed descriptor was taken";
  } catch (const FileError& error) {
    EXPECT_EQ(error.WithCause(), "Cannot create file " + path + ": Bad file descriptor");
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + path);
  }
}

// Hidden temporary files that a writer killed before its rename left behind are removed by the
// next save to the same target, and only those: not one a live writer holds locked, not one
// made a moment ago, not a file of the user's or another target's.
TEST(ReplacingFileLeftovers, RemovedOnceTheirWriterIsGone) {
  struct Leftover {
    std::string name;
    bool old;
    bool removed;
  };
  const Leftover leftovers[] = {
      {".out.saving-Abc123", true, true},
      {".out.saving-Def456", true, false},  // locked below, as by a live writer
      {".out.saving-Ghi789", false, false},
      {".out.backup", true, false},
      {".out.saving-toolong", true, false},
      {".other.saving-Jkl012", true, false},
  };
  TempFolder folder;
  WriteFile(folder.Path("out"), kOld);
  std::set<std::string> kept{"out"};
  const timespec aMinuteAgo[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  for (const Leftover& leftover : leftovers) {
    WriteFile(folder.Path(leftover.name), "partial");
    if (leftover.old) {
      ASSERT_EQ(utimensat(AT_FDCWD, folder.Path(leftover.name).c_str(), aMinuteAgo, 0), 0);
    }
    if (!leftover.removed) kept.insert(leftover.name);
  }
  const int holder = open(folder.Path(".out.saving-Def456").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  ReplacingFile file(folder.Path("out"));
  file.Write(kNew.data(), kNew.size());
  file.Commit();
  close(holder);

  EXPECT_EQ(folder.Names(), kept);
  EXPECT_EQ(ReadFile(folder.Path("out")), kNew);
}

// A program that ends itself on a signal cancels the commits after it: once its watcher has
// closed the gate, or as soon as the signal has arrived, before the watcher has taken it. The
// commit then waits, and the target stays as it was until the process ends.
TEST(ReplacingFileGate, NoCommitAfterAnEndingSignal) {
  for (const bool closedByTheWatcher : {true, false}) {
    SCOPED_TRACE(closedByTheWatcher ? "gate closed" : "signal pending");
    TempFolder folder;
    WriteFile(folder.Path("out"), kOld);
    EXPECT_EXIT(
        {
          ReplacingFile file(folder.Path("out"));
          file.Write(kNew.data(), kNew.size());
          if (closedByTheWatcher) {
            CloseCommitGate();
          } else {
            sigset_t ending;
            sigemptyset(&ending);
            sigaddset(&ending, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &ending, nullptr);
            CancelCommitsOn(ending);
            kill(getpid(), SIGTERM);
          }
          std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            _exit(3);
          }).detach();
          file.Commit();
          _exit(0);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(ReadFile(folder.Path("out")), kOld);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"out"});
  }
}

// A writable file in a folder the writer may not add to is written in place from a staged copy
// when a staging folder is given; its inode, mode and folder stay as they were.
TEST(ReplacingFileStaged, LockedFolderWrittenInPlaceFromTheStagingFolder) {
  if (!PermissionsBind()) GTEST_SKIP() << "permissions do not stop this user";
  TempFolder folder;
  TempFolder staging;
  ASSERT_EQ(mkdir(folder.Path("locked").c_str(), 0700), 0);
  const std::string target = folder.Path("locked/out");
  WriteFile(target, kOld);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(chmod(folder.Path("locked").c_str(), 0500), 0);
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  {
    ReplacingFile file(target, staging.Path(""));
    EXPECT_TRUE(file.Staged());
    file.Write(kNew.data(), kNew.size());
    EXPECT_EQ(ReadFile(target), kOld);  // untouched until the result is whole
    file.Commit();
  }
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_TRUE(staging.Names().empty());
  chmod(folder.Path("locked").c_str(), 0700);
}

}  // namespace
}  // namespace os
