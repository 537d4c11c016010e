// The linetool program as a shell sees it: exit status, messages on standard error, output
// files left whole or untouched, no temporary file left, also when full disks and interrupts
// get in the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/linetools/cli/AgreementFixtures.h"
#include "tests/linetools/engine/CompressedText.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ResourceLimit.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

struct Outcome {
  int status;  // as waitpid gives it
  std::string out;
  std::string err;
  long peakKib = 0;  // the largest resident size the run reached
  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

struct Launch {
  std::vector<std::string> arguments;
  int input = -1;                                          // standard input; /dev/null when -1
  std::optional<rlim_t> fileSizeLimit = std::nullopt;      // bytes
  std::optional<rlim_t> addressSpaceLimit = std::nullopt;  // bytes; not under the sanitizers
};

class LinetoolProgram : public ::testing::Test {
 protected:
  // Standard error goes to a pipe, so a file-size limit on the child does not cut its messages.
  pid_t Start(const Launch& launch) {
    const int out =
        open(streams_.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const testsupport::Child child =
        testsupport::StartChild(LINETOOL_PATH, launch.arguments, launch.input, out, [&launch] {
          if (launch.fileSizeLimit) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
          }
          if (launch.addressSpaceLimit && !testsupport::kAddressSanitizer &&
              !testsupport::kThreadSanitizer) {
            const rlimit limit{*launch.addressSpaceLimit, *launch.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
          }
          return true;
        });
    close(out);
    errors_ = child.errors;
    return child.pid;
  }
  Outcome Finish(pid_t child) {
    const std::string err = testsupport::ReadToEnd(errors_);
    close(errors_);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {status, ReadFile(streams_.Path("out")), err, usage.ru_maxrss};
  }
  Outcome Run(const Launch& launch) { return Finish(Start(launch)); }
  Outcome Run(std::vector<std::string> arguments) { return Run(Launch{std::move(arguments)}); }

  TempFolder folder_;
  TempFolder streams_;
  int errors_ = -1;
};

TEST_F(LinetoolProgram, HelpVersionAndWrongUsage) {
  Outcome outcome = Run({"--version"});
  EXPECT_EQ(outcome.ExitCode(), 0);
  EXPECT_EQ(outcome.out, "linetool " CORVANE_VERSION "\n");

  outcome = Run({"--help"});
  EXPECT_EQ(outcome.ExitCode(), 0);
  EXPECT_TRUE(outcome.out.starts_with("Usage: linetool uniq")) << outcome.out;

  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"sort", "x"}, "unknown command 'sort'"},
      {{"sift-words", "a", "-k", "x", "--order", "input"},
       "--order, --count, --repeated and --once want --uniq with sift-file and sift-words"},
      {{"uniq", "--repeated", "--once"}, "--repeated and --once exclude each other"},
      {{"uniq", "-z", "--eol", "lf"},
       "-z ends every line with a NUL byte; --eol cannot be given with it"},
      {{"uniq", "--order", "random"}, "--order wants bucket, input or sorted, not 'random'"},
      {{"uniq", "--eol", "cr"}, "--eol wants crlf or lf, not 'cr'"},
      {{"uniq", "--stats=yaml"}, "--stats takes nothing or =json, not 'yaml'"},
      {{"uniq", "--common"}, "--common belongs to sift-file"},
      {{"sift-file", "a"}, "sift-file takes FILE1 and at least one FILE2"},
      {{"uniq", "-o", "x", "--removed", "x"}, "--removed and --output name the same file"},
      {{"uniq", "a", "-", "-"}, "standard input can be only one of the inputs"},
      {{"uniq", "a", "--tmp", ""}, "--tmp wants a folder, not an empty name"},
  };
  for (const auto& [arguments, message] : wrong) {
    outcome = Run(Launch{arguments});
    EXPECT_EQ(outcome.ExitCode(), 2) << message;
    EXPECT_EQ(outcome.err, "linetool: " + message + "\nTry 'linetool --help' for more.\n");
    EXPECT_EQ(outcome.out, "");
  }
}

TEST_F(LinetoolProgram, StatisticsAtTheEnd) {
  WriteFile(folder_.Path("in.txt"), "a\nb\na\n\n");
  Outcome outcome = Run({"uniq", "--order", "input", "--stats=json", folder_.Path("in.txt")});
  EXPECT_EQ(outcome.ExitCode(), 0);
  EXPECT_EQ(outcome.out, "a\r\nb\r\n");
  const std::regex json(
      R"(\{"lines_read":4,"lines_written":2,"lines_removed":2,"distinct_lines":2,)"
      R"("input_bytes":7,"seconds":[0-9]+\.[0-9]{3},"lines_per_second":[0-9]+\}\n)");
  EXPECT_TRUE(std::regex_match(outcome.err, json)) << outcome.err;

  outcome = Run({"uniq", "--stats", folder_.Path("in.txt")});
  EXPECT_EQ(outcome.ExitCode(), 0);
  EXPECT_TRUE(outcome.err.starts_with("lines read       4\nlines written    2\n")) << outcome.err;
}

TEST_F(LinetoolProgram, ReadsStandardInputAndWritesStandardOutput) {
  WriteFile(folder_.Path("in.txt"), "b\nA\n\nb\r\n a");
  const int input = open(folder_.Path("in.txt").c_str(), O_RDONLY);
  const Outcome piped = Run(Launch{{"uniq"}, input});
  close(input);
  EXPECT_EQ(piped.ExitCode(), 0);
  EXPECT_EQ(piped.err, "");  // no progress bar when standard error is no terminal

  const Outcome named = Run({"uniq", folder_.Path("in.txt"), "-o", folder_.Path("out.txt")});
  EXPECT_EQ(named.ExitCode(), 0);
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(piped.out, ReadFile(folder_.Path("out.txt")));
  EXPECT_EQ(piped.out.size(), std::string("b\r\nA\r\n a\r\n").size());
}

TEST_F(LinetoolProgram, ProgressBarWhenAskedFor) {
  WriteFile(folder_.Path("in.txt"), "a\nb\n");
  const Outcome outcome = Run({"uniq", "--progress", folder_.Path("in.txt")});
  EXPECT_EQ(outcome.ExitCode(), 0);
  EXPECT_EQ(outcome.out, "a\r\nb\r\n");
  // The bar is drawn a few times a second; a quick run may end before the first, but the line
  // is cleared in any case.
  EXPECT_TRUE(outcome.err.ends_with("\r\033[K")) << outcome.err;
}

// Each failure: status 1, a message naming the file and the cause, an existing output as it was,
// and nothing else left in the output's folder or the temporary folder.
TEST_F(LinetoolProgram, FailuresLeaveEverythingAsItWas) {
  WriteFile(folder_.Path("in.txt"), "x\ny\n");
  TempFolder scratch;
  const std::string in = folder_.Path("in.txt");
  const std::string out = folder_.Path("out.txt");
  struct Case {
    std::string name;
    Launch launch;
    std::string message;
  };
  // The output "x\r\ny\r\n" is 6 bytes, the part file "x\ny\n" 4: a limit of 5 fails the output.
  const Case cases[] = {
      {"missing input",
       {{"uniq", folder_.Path("none.txt"), "-o", out}},
       "Cannot open file " + folder_.Path("none.txt") + ": No such file or directory"},
      {"folder as input",
       {{"sift-words", scratch.Path(""), "-k", "a", "-o", out}},
       "Cannot open file " + scratch.Path("") + ": Is a directory"},
      {"missing file 2",
       {{"sift-file", in, folder_.Path("none.txt"), "-o", out}},
       "Cannot open file " + folder_.Path("none.txt") + ": No such file or directory"},
      {"missing keywords file",
       {{"sift-words", in, "--keywords-file", folder_.Path("k"), "-o", out}},
       "Cannot open file " + folder_.Path("k") + ": No such file or directory"},
      {"output in a missing folder",
       {{"uniq", in, "-o", folder_.Path("no/out.txt")}},
       "Cannot create file " + folder_.Path("no/out.txt") + ": No such file or directory"},
      {"full device",
       {{"uniq", in, "-o", "/dev/full"}},
       "Cannot write file /dev/full: No space left on device"},
      {"file-size limit",
       {{"sift-words", in, "-k", "z", "-o", out, "--uniq"}, -1, 5},
       "Cannot write file " + out + ": File too large"},
      {"file-size limit after parts",
       {{"uniq", in, "-o", out, "--memory", "32M", "--tmp", scratch.Path("")}, -1, 5},
       "Cannot write file " + out + ": File too large"},
      {"cut-off gzip input",
       {{"uniq", folder_.Path("in.gz"), "-o", out}},
       "Cannot read file " + folder_.Path("in.gz") + ": the gzip data is cut off"},
      {"zstd input cut off after many blocks",
       {{"uniq", folder_.Path("in.zst"), "-o", out, "-j", "2"}},
       "Cannot read file " + folder_.Path("in.zst") + ": the zstd data is cut off"},
      {"removed lines in a missing folder",
       {{"uniq", in, "-o", out, "--removed", folder_.Path("no/removed.txt")}},
       "Cannot create file " + folder_.Path("no/removed.txt") + ": No such file or directory"},
      {"keywords file past the memory limit",
       {{"sift-words", in, "--keywords-file", in, "--memory", "3", "-o", out}},
       "Cannot read file " + in + ": its text is larger than 3 bytes, the memory limit (--memory)"},
      {"temporary folder missing",
       {{"uniq", in, "-o", out, "--memory", "32M", "--tmp", folder_.Path("no")}},
       "Cannot create temporary file in " + folder_.Path("no") + ": No such file or directory"},
  };
  const std::string zstd =
      testsupport::CompressedAs("in.zst", linetool_fixtures::Addresses(2, 200000, 150000));
  WriteFile(folder_.Path("in.zst"), zstd.substr(0, zstd.size() / 2));
  for (const Case& failing : cases) {
    SCOPED_TRACE(failing.name);
    WriteFile(out, "old");
    // A gzip header and nothing after it.
    WriteFile(folder_.Path("in.gz"), std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10));
    const Outcome outcome = Run(failing.launch);
    EXPECT_EQ(outcome.ExitCode(), 1);
    EXPECT_EQ(outcome.err, "linetool: " + failing.message + "\n");
    EXPECT_EQ(ReadFile(out), "old");
    EXPECT_EQ(folder_.Names(), (std::set<std::string>{"in.gz", "in.txt", "in.zst", "out.txt"}));
    EXPECT_TRUE(scratch.Names().empty());
  }
}

// What a run goes on with but the user should know: a NUL byte that ends a text early, on every
// way an input is read, and keyword files that yield no keyword. The status stays 0.
TEST_F(LinetoolProgram, WarnsOfWhatItGoesOnWith) {
  TempFolder scratch;
  const std::string nul = folder_.Path("nul.txt");
  const std::string plain = folder_.Path("plain.txt");
  WriteFile(nul, std::string("b\na\n\0c\nd\n", 9));
  WriteFile(plain, "a\nb\nc\n");
  WriteFile(folder_.Path("nulkw.txt"), std::string("a\0b\n", 4));
  WriteFile(folder_.Path("blank.txt"), " \n\n");
  WriteFile(folder_.Path("kw.txt"), "b\n");
  const std::string nulWarning = "linetool: warning: " + nul +
                                 ": a NUL byte at offset 4 ends the text; the 5 bytes from it "
                                 "on were not read\n";
  const std::string noKeyword = " holds no keyword; no line is left out for a keyword\n";
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;  // standard input's file, if any
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"in memory", {"uniq", nul}, "", "a\r\nb\r\n", nulWarning},
      {"mapped", {"uniq", "--order", "input", nul}, "", "b\r\na\r\n", nulWarning},
      {"in blocks",
       {"uniq", "--order", "input", "--memory", "32M", "--tmp", scratch.Path(""), nul},
       "",
       "b\r\na\r\n",
       nulWarning},
      {"standard input",
       {"uniq"},
       nul,
       "a\r\nb\r\n",
       "linetool: warning: standard input: a NUL byte at offset 4 ends the text; the 5 bytes from "
       "it on were not read\n"},
      {"file to sift by", {"sift-file", plain, nul}, "", "c\r\n", nulWarning},
      {"keywords file",
       {"sift-words", plain, "--keywords-file", folder_.Path("nulkw.txt")},
       "",
       "b\r\nc\r\n",
       "linetool: warning: " + folder_.Path("nulkw.txt") +
           ": a NUL byte at offset 1 ends the text; the 3 bytes from it on were not read\n"},
      {"blank keywords file",
       {"sift-words", plain, "--keywords-file", folder_.Path("blank.txt")},
       "",
       "a\r\nb\r\nc\r\n",
       "linetool: warning: " + folder_.Path("blank.txt") + noKeyword},
      {"endless keywords device",
       {"sift-words", plain, "--keywords-file", "/dev/zero"},
       "",
       "a\r\nb\r\nc\r\n",
       "linetool: warning: /dev/zero: a NUL byte at offset 0 ends the text; what follows it was "
       "not read\nlinetool: warning: /dev/zero" +
           noKeyword},
      {"keywords from standard input",
       {"sift-words", plain, "--keywords-file", "-"},
       folder_.Path("kw.txt"),
       "a\r\nc\r\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int input = c.input.empty() ? -1 : open(c.input.c_str(), O_RDONLY);
    // Reading all of /dev/zero would pass this at once.
    const Outcome outcome = Run(Launch{c.arguments, input, std::nullopt, rlim_t{1} << 31});
    if (input >= 0) close(input);
    EXPECT_EQ(outcome.ExitCode(), 0);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_TRUE(scratch.Names().empty());
  }
}

// The memory limit is held, with a wide margin for what the kernel counts, by a run over keys
// that share one bucket, in the default order and in first-seen order, by a sift that keeps every
// copy of one line, and by a run below the least a run needs, which says so; a line longer than the
// limit can hold is held whole, and the run says so. The bytes are those of a run in memory.
TEST_F(LinetoolProgram, HoldsItsMemoryLimitOrSaysSo) {
  if (testsupport::kAddressSanitizer || testsupport::kThreadSanitizer)
    GTEST_SKIP() << "the sanitizers' own memory is no measure";
  TempFolder scratch;
  const std::string crowded = folder_.Path("crowded.txt");
  const std::string longLine = folder_.Path("long.txt");
  const std::string copies = folder_.Path("copies.txt");
  const std::string other = folder_.Path("other.txt");
  WriteFile(crowded, linetool_fixtures::CrowdedBuckets(21, 1, 1000000));  // about 49 MB
  // Built in a temporary, as a child's peak counts what its parent held when it forked.
  WriteFile(copies, [] {
    std::string text;
    while (text.size() < (48u << 20)) text += "kept many times\n";
    return text;
  }());
  WriteFile(other, "sifted out\n");
  WriteFile(longLine, "b\n" + std::string(12u << 20, 'x') + "\na\n");
  struct Case {
    std::string name;
    std::string input;
    std::string memory;
    std::string err;
    long mostKib;
    std::vector<std::string> choices = {};
    std::string command = "uniq";
  } cases[] = {
      {"one crowded bucket", crowded, "32M", "", 48 << 10},
      {"one crowded bucket, first-seen order", crowded, "32M", "", 48 << 10, {"--order", "input"}},
      {"copies of one line kept by a sift",
       copies,
       "32M",
       "",
       48 << 10,
       {other, "--eol", "lf"},
       "sift-file"},
      {"below the least", crowded, "1M",
       "linetool: warning: the memory limit leaves less than the 32 MiB a run needs at the least; "
       "it may use that much\n",
       48 << 10},
      {"a line past the limit", longLine, "32M",
       "linetool: warning: " + longLine +
           ": a line of 12582912 bytes is held whole, past the memory limit (--memory)\n",
       96 << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {c.command, c.input, "-o", folder_.Path("whole.txt")};
    arguments.insert(arguments.end(), c.choices.begin(), c.choices.end());
    const Outcome whole = Run(arguments);
    ASSERT_EQ(whole.ExitCode(), 0) << whole.err;
    arguments = {c.command, c.input,          "--memory", c.memory,
                 "--tmp",   scratch.Path(""), "-o",       folder_.Path("limited.txt")};
    arguments.insert(arguments.end(), c.choices.begin(), c.choices.end());
    const Outcome limited = Run(arguments);
    EXPECT_EQ(limited.ExitCode(), 0);
    EXPECT_EQ(limited.err, c.err);
    EXPECT_LE(limited.peakKib, c.mostKib);
    EXPECT_TRUE(ReadFile(folder_.Path("limited.txt")) == ReadFile(folder_.Path("whole.txt")));
    EXPECT_TRUE(scratch.Names().empty());
  }
}

// How many of a process's descriptors are open on files in `folder`.
int DescriptorsIn(pid_t process, const std::string& folder) {
  int count = 0;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with(folder)) ++count;
  }
  return count;
}

// A kill cannot be handled: the run's part files, open but without a name, go with the process.
TEST_F(LinetoolProgram, AnInterruptedRunRemovesItsFilesAndEndsByTheSignal) {
  WriteFile(folder_.Path("out.txt"), "old");
  TempFolder scratch;
  for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A tiny memory limit sends the lines to part files at once.
    std::vector<std::string> arguments{"uniq", "--memory", "32M", "--tmp", scratch.Path("")};
    if (signal != SIGKILL) arguments.insert(arguments.end(), {"-o", folder_.Path("out.txt")});
    const pid_t child = Start(Launch{arguments, ends[0]});
    close(ends[0]);
    ASSERT_GT(write(ends[1], "a\nb\nc\n", 6), 0);
    // Wait until the run has made its part files, then interrupt it while it waits for more.
    for (int tries = 0; tries < 500 && DescriptorsIn(child, scratch.Path("")) == 0; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(DescriptorsIn(child, scratch.Path("")), 0);
    EXPECT_TRUE(scratch.Names().empty());
    kill(child, signal);
    const Outcome outcome = Finish(child);
    close(ends[1]);
    EXPECT_TRUE(WIFSIGNALED(outcome.status));
    EXPECT_EQ(WIFSIGNALED(outcome.status) ? WTERMSIG(outcome.status) : 0, signal);
    EXPECT_EQ(ReadFile(folder_.Path("out.txt")), "old");
    EXPECT_EQ(folder_.Names(), std::set<std::string>{"out.txt"});
    EXPECT_TRUE(scratch.Names().empty());
  }
}

}  // namespace
