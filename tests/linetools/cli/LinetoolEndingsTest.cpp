// How linetool's outputs end up as a shell sees them: paths that name an open descriptor, a
// target in a locked folder, and runs stopped by a signal while blocked or killed outright, which
// leave the output as it was and nothing beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ReadFile;
using testsupport::ReadToEnd;
using testsupport::TempFolder;
using testsupport::WriteFile;

// How long a run may take to end before the test gives up on it; no measure of speed.
constexpr auto kPatience = std::chrono::seconds(10);
constexpr uid_t kNobody = 65534;

struct Launch {
  std::vector<std::string> arguments;
  int input = -1;   // standard input; /dev/null when -1
  int output = -1;  // standard output; /dev/null when -1
  // Root passes every permission; a locked folder stops only another user.
  bool asNobody = false;
  // As on a file system without unnamed files.
  bool withoutUnnamedFiles = false;
};

struct Ended {
  int status = 0;  // as waitpid gives it
  bool inTime = false;
  std::string err;
  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  int Signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Makes openat refuse O_TMPFILE, as a file system without unnamed files does; inherited through
// exec.
bool RefuseUnnamedFiles() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether a child can be kept from unnamed files here: seccomp may be unavailable.
bool UnnamedFilesCanBeRefused() {
  const pid_t child = fork();
  if (child == 0) {
    const bool refused =
        RefuseUnnamedFiles() && open("/tmp", O_TMPFILE | O_WRONLY, 0600) < 0 && errno == EOPNOTSUPP;
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WaitFor(const std::function<bool()>& condition) {
  for (auto deadline = std::chrono::steady_clock::now() + kPatience;
       std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(10)))
    if (condition()) return true;
  return condition();
}

// The files a process holds open, as /proc shows them ("... (deleted)" for nameless ones).
std::vector<std::string> OpenFilesOf(pid_t process) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) files.push_back(target.string());
  }
  return files;
}

bool HoldsOpenIn(pid_t process, const std::string& prefix) {
  for (const std::string& file : OpenFilesOf(process))
    if (file.starts_with(prefix)) return true;
  return false;
}

int BytesWaitingIn(int pipeReader) {
  int waiting = 0;
  return ioctl(pipeReader, FIONREAD, &waiting) == 0 ? waiting : 0;
}

class LinetoolEndings : public testing::Test {
 protected:
  pid_t Start(const Launch& launch) {
    const testsupport::Child child = testsupport::StartChild(
        LINETOOL_PATH, launch.arguments, launch.input, launch.output, [&launch] {
          if (launch.asNobody && geteuid() == 0 &&
              (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return false;
          return !launch.withoutUnnamedFiles || RefuseUnnamedFiles();
        });
    errors_ = child.errors;
    return child.pid;
  }
  // A run that outlasts the patience is killed, and said to be late.
  Ended Finish(pid_t child) {
    Ended ended;
    ended.inTime = WaitFor([&] { return waitpid(child, &ended.status, WNOHANG) == child; });
    if (!ended.inTime) {
      kill(child, SIGKILL);
      waitpid(child, &ended.status, 0);
    }
    ended.err = ReadToEnd(errors_);
    close(errors_);
    return ended;
  }
  Ended Run(const Launch& launch) { return Finish(Start(launch)); }

  // Opened for the test's own ends, so that no run inherits them.
  static int OpenFile(const std::string& path, int flags) {
    return open(path.c_str(), flags | O_CLOEXEC, 0644);
  }

  TempFolder folder_;  // the output's folder
  TempFolder inputs_;
  int errors_ = -1;
};

// /dev/stdout and its kin are written where the descriptor stands, as standard output is: what a
// redirection appended to or wrote first stays, and a pipe takes the lines.
TEST_F(LinetoolEndings, DescriptorPathsWriteWhereTheDescriptorStands) {
  const std::string in = inputs_.Path("in.txt");
  WriteFile(in, "b\na\nb\n");
  const std::string log = folder_.Path("log");
  enum class Out { kAppending, kAfterHeader, kPipe };
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    Out out;
    std::string expected;
    std::string err;
  };
  const Case cases[] = {
      {"appended to a log",
       {"uniq", in, "--order", "input", "-o", "/dev/stdout"},
       Out::kAppending,
       "PRIOR\r\nb\r\na\r\n",
       ""},
      {"after a header",
       {"uniq", in, "--order", "input", "-o", "/dev/fd/1"},
       Out::kAfterHeader,
       "HEADER\nb\r\na\r\n",
       ""},
      {"into a pipe",
       {"uniq", in, "--order", "input", "-o", "/proc/self/fd/1"},
       Out::kPipe,
       "b\r\na\r\n",
       ""},
      {"removed lines to standard error",
       {"uniq", in, "--order", "input", "-o", "/dev/stdout", "--removed", "/dev/stderr"},
       Out::kAppending,
       "PRIOR\r\nb\r\na\r\n",
       "b\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(log, c.out == Out::kAppending ? "PRIOR\r\n" : "");
    int ends[2] = {-1, -1};
    if (c.out == Out::kPipe) {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    } else {
      ends[1] = OpenFile(log, O_WRONLY | (c.out == Out::kAppending ? O_APPEND : 0));
      ASSERT_GE(ends[1], 0);
      if (c.out == Out::kAfterHeader) {
        ASSERT_EQ(write(ends[1], "HEADER\n", 7), 7);
      }
    }
    const Ended ended = Run(Launch{c.arguments, -1, ends[1]});
    close(ends[1]);
    const std::string written = c.out == Out::kPipe ? ReadToEnd(ends[0]) : ReadFile(log);
    if (ends[0] >= 0) close(ends[0]);
    EXPECT_EQ(ended.ExitCode(), 0);
    EXPECT_EQ(ended.err, c.err);
    EXPECT_EQ(written, c.expected);
    EXPECT_EQ(folder_.Names(), std::set<std::string>{"log"});
  }
}

// A run stopped while it waits on a full pipe or a silent one ends by the signal at once: the
// output as it was, nothing beside it, also where the replacement has to be a named file.
TEST_F(LinetoolEndings, ASignalEndsABlockedRunByItself) {
  const std::string in = inputs_.Path("in.txt");
  const std::string silent = inputs_.Path("silent");
  ASSERT_EQ(mkfifo(silent.c_str(), 0600), 0);
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "line " + std::to_string(i) + "\n";
  WriteFile(in, lines);
  const std::string out = folder_.Path("out.txt");
  enum class Wait { kFullOutputPipe, kSilentKeywordsPipe, kSilentInput };
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    Wait wait;
    bool withoutUnnamedFiles;
  };
  const Case cases[] = {
      {"output blocked on a full pipe", {"uniq", in}, Wait::kFullOutputPipe, false},
      {"keywords from a silent pipe",
       {"sift-words", in, "--keywords-file", silent, "-o", out},
       Wait::kSilentKeywordsPipe,
       false},
      {"silent standard input", {"uniq", "-o", out}, Wait::kSilentInput, false},
      {"silent standard input, a named temporary file",
       {"uniq", "-o", out},
       Wait::kSilentInput,
       true},
  };
  for (const Case& c : cases) {
    if (c.withoutUnnamedFiles && !UnnamedFilesCanBeRefused()) {
      std::cout << "Skipped, since unnamed files cannot be refused here: " << c.name << "\n";
      continue;
    }
    for (const int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(c.name + ", signal " + std::to_string(signal));
      WriteFile(out, "old");
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      // A writer that never writes keeps the fifo open for its reader.
      const int keywordsWriter = OpenFile(silent, O_RDWR);
      Launch launch{c.arguments};
      launch.withoutUnnamedFiles = c.withoutUnnamedFiles;
      if (c.wait == Wait::kFullOutputPipe) launch.output = ends[1];
      if (c.wait == Wait::kSilentInput) launch.input = ends[0];
      const pid_t child = Start(launch);
      switch (c.wait) {
        case Wait::kFullOutputPipe:
          EXPECT_TRUE(
              WaitFor([&] { return BytesWaitingIn(ends[0]) >= fcntl(ends[0], F_GETPIPE_SZ) / 2; }));
          break;
        case Wait::kSilentKeywordsPipe:
          EXPECT_TRUE(WaitFor([&] { return HoldsOpenIn(child, silent); }));
          break;
        case Wait::kSilentInput:
          EXPECT_TRUE(WaitFor([&] { return HoldsOpenIn(child, folder_.Path("")); }));
          if (c.withoutUnnamedFiles) {
            EXPECT_EQ(folder_.Names().size(), 2u);
          }
          break;
      }
      // Let it settle into its wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(child, signal);
      const Ended ended = Finish(child);
      close(ends[0]);
      close(ends[1]);
      close(keywordsWriter);
      EXPECT_TRUE(ended.inTime);
      EXPECT_EQ(ended.Signal(), signal);
      EXPECT_EQ(ReadFile(out), "old");
      EXPECT_EQ(folder_.Names(), std::set<std::string>{"out.txt"});
    }
  }
}

// A run killed outright leaves nothing beside its output where the replacement is nameless; where
// it has to be named, the next run to the same target removes what it left.
TEST_F(LinetoolEndings, AKilledRunLeavesNothingBehindForLong) {
  const std::string in = inputs_.Path("in.txt");
  WriteFile(in, "b\na\nb\n");
  const std::string out = folder_.Path("out.txt");
  for (const bool withoutUnnamedFiles : {false, true}) {
    SCOPED_TRACE(withoutUnnamedFiles ? "named temporary file" : "nameless temporary file");
    if (withoutUnnamedFiles && !UnnamedFilesCanBeRefused()) {
      std::cout << "Skipped, since unnamed files cannot be refused here: a named temporary file\n";
      continue;
    }
    WriteFile(out, "old");
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Launch launch{{"uniq", "-o", out}, ends[0]};
    launch.withoutUnnamedFiles = withoutUnnamedFiles;
    const pid_t child = Start(launch);
    ASSERT_EQ(write(ends[1], "x\ny\n", 4), 4);
    EXPECT_TRUE(WaitFor([&] { return HoldsOpenIn(child, folder_.Path("")); }));
    kill(child, SIGKILL);
    const Ended killed = Finish(child);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(killed.Signal(), SIGKILL);
    EXPECT_EQ(ReadFile(out), "old");
    std::set<std::string> names = folder_.Names();
    if (!withoutUnnamedFiles) {
      EXPECT_EQ(names, std::set<std::string>{"out.txt"});
      continue;
    }
    ASSERT_EQ(names.size(), 2u);
    names.erase("out.txt");
    const std::string leftover = folder_.Path(*names.begin());
    EXPECT_TRUE(names.begin()->starts_with(".out.txt.saving-")) << *names.begin();
    // Left alone for a moment, in case its writer has only just made it.
    const Ended soon = Run(Launch{{"uniq", in, "--order", "input", "-o", out}});
    EXPECT_EQ(soon.ExitCode(), 0);
    EXPECT_EQ(folder_.Names().size(), 2u);
    const timespec aMinuteAgo[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), aMinuteAgo, 0), 0);
    const Ended later = Run(Launch{{"uniq", in, "--order", "input", "-o", out}});
    EXPECT_EQ(later.ExitCode(), 0);
    EXPECT_EQ(ReadFile(out), "b\r\na\r\n");
    EXPECT_EQ(folder_.Names(), std::set<std::string>{"out.txt"});
  }
}

// A file the user may write in a folder the user may not: written in place once the result is
// whole, with one line saying so; its temporary files go to the system's folder.
TEST_F(LinetoolEndings, ATargetInALockedFolderIsWrittenInPlace) {
  const std::string in = inputs_.Path("in.txt");
  WriteFile(in, "b\na\nb\n");
  const std::string locked = folder_.Path("locked");
  const std::string out = locked + "/out.txt";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  WriteFile(out, "old contents, longer than the new");
  // Root runs it as nobody, for whom the folder is as locked as it is for its owner.
  const bool asNobody = geteuid() == 0;
  ASSERT_EQ(chmod(out.c_str(), asNobody ? 0666 : 0644), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  for (const std::string& path : {folder_.Path(""), inputs_.Path("")})
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  struct stat before {};
  ASSERT_EQ(stat(out.c_str(), &before), 0);

  Launch launch{{"uniq", in, "--order", "input", "--memory", "32M", "-o", out}};
  launch.asNobody = asNobody;
  const Ended ended = Run(launch);
  EXPECT_EQ(ended.ExitCode(), 0);
  EXPECT_EQ(ended.err, "linetool: " + out +
                           " is not replaced atomically since its folder cannot be written; it is "
                           "written in place once the result is whole\n");
  struct stat after {};
  ASSERT_EQ(stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(ReadFile(out), "b\r\na\r\n");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(locked))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"out.txt"});
  chmod(locked.c_str(), 0755);
}

}  // namespace
