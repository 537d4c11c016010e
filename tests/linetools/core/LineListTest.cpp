// The line list's splitting rules, its loading from files and pipes, and its release of memory.
#include "linetools/core/LineList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "os/FileError.h"
#include "os/PageMemory.h"
#include "tests/support/TempFolder.h"

namespace linecore {
namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

Lines Collect(const LineList& list) {
  Lines lines;
  for (std::string_view line : list) lines.emplace_back(line);
  return lines;
}

// The rules written out the slow, obvious way, as the model the list is checked against.
Lines SplitByModel(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  Lines lines;
  std::string current;
  bool lineOpen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      lineOpen = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
      lineOpen = true;
    }
  }
  if (lineOpen) lines.push_back(current);
  return lines;
}

struct BreakCase {
  const char* name;
  std::string text;
  Lines lines;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BreakCase& c, std::ostream* out) {
  *out << c.name;
}

class LineListBreaks : public testing::TestWithParam<BreakCase> {};

TEST_P(LineListBreaks, SplitsInMemoryText) {
  const LineList list = LineList::FromText(GetParam().text);
  EXPECT_EQ(Collect(list), GetParam().lines);
  EXPECT_EQ(list.Count(), GetParam().lines.size());
}

TEST_P(LineListBreaks, SplitsLoadedFile) {
  TempFolder folder;
  const std::string path = folder.Path("input.txt");
  WriteFile(path, GetParam().text);
  const LineList list = LineList::LoadFromFile(path);
  EXPECT_EQ(Collect(list), GetParam().lines);
  EXPECT_EQ(list.Count(), GetParam().lines.size());
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Cases, LineListBreaks,
    testing::Values(
        BreakCase{"EmptyText", "", {}},
        BreakCase{"MixedBreaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        BreakCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        BreakCase{"TwoCrsAreTwoBreaks", "a\r\rb", {"a", "", "b"}},
        BreakCase{"CrBeforeCrLf", "a\r\r\nb", {"a", "", "b"}},
        BreakCase{"FinalBreakAddsNoLine", "a\nb\n", {"a", "b"}},
        BreakCase{"NoFinalBreak", "a\nb", {"a", "b"}}, BreakCase{"OnlyABreak", "\r\n", {""}},
        BreakCase{"EmptyLinesKept", "\n\n\na", {"", "", "", "a"}},
        BreakCase{"NulEndsTheLine", "ab\0cd\nef"s, {"ab"}},
        BreakCase{"NulAfterABreak", "ab\n\0cd\n"s, {"ab"}},
        BreakCase{"NulSplitsCrLf", "ab\r\0\ncd"s, {"ab"}}, BreakCase{"NulFirst", "\0ab\n"s, {}},
        BreakCase{"NulEndsALongLine", std::string(20, 'x') + "\0\n"s, {std::string(20, 'x')}},
        BreakCase{"BomStaysInFirstLine", kBom + "a\r\nb", {kBom + "a", "b"}},
        BreakCase{"BlanksKept", "   \n\t\r x ", {"   ", "\t", " x "}},
        BreakCase{"HighBytesKept", "\xB0\xA1\xB0\xA2\r\n\xFF", {"\xB0\xA1\xB0\xA2", "\xFF"}},
        BreakCase{"ThousandsOfEmptyLines", std::string(5000, '\n'), Lines(5000, "")}),
    [](const testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

// Random texts dense in breaks, of every length around the 16-byte blocks and long enough for
// the counters that are summed every 255 blocks.
TEST(LineListModel, GeneratedTextsMatchTheModel) {
  std::mt19937 random(20240611);
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\r', '\n', '\xC4'};
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 70; ++length) lengths.push_back(length);
  lengths.push_back(4095);
  lengths.push_back(4097);
  lengths.push_back(1 << 20);
  for (std::size_t length : lengths) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[pick(random)];
    SCOPED_TRACE("length " + std::to_string(length));
    const LineList list = LineList::FromText(text);
    const Lines expected = SplitByModel(text);
    ASSERT_EQ(Collect(list), expected);
    ASSERT_EQ(list.Count(), expected.size());
  }
}

// The splitter reads no further than the padded size of its text: texts of every length over
// three blocks, with a break and without, each padded up to a page nobody may read, the padding
// full of breaks that must not count.
TEST(LineListModel, SplitsWithinThePaddedText) {
  const std::size_t page = os::PageSize();
  void* mapped =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const guard = static_cast<char*>(mapped) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  for (std::size_t length = 1; length <= 48; ++length) {
    for (const bool withBreak : {false, true}) {
      std::string text(length, 'x');
      if (withBreak) text[length / 2] = '\r';
      SCOPED_TRACE("length " + std::to_string(length) + (withBreak ? " with a break" : ""));
      char* const memory = guard - LineList::PaddedSize(length);
      std::memset(memory, '\n', LineList::PaddedSize(length));
      std::memcpy(memory, text.data(), length);
      Lines lines;
      const LineList::Iterator end;
      for (LineList::Iterator line(memory, memory + length); line != end; ++line)
        lines.emplace_back(*line);
      EXPECT_EQ(lines, SplitByModel(text));
    }
  }
  munmap(mapped, 2 * page);
}

// Releasing the pages behind the current line must not touch the lines still to come.
TEST(LineListRelease, LinesAfterTheReleasedPagesStayIntact) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < (8u << 20)) {
    text += std::to_string(random()) + std::string(random() % 300, 'q');
    text += (random() % 3 == 0) ? "\r\n" : "\n";
  }
  LineList list = LineList::FromText(text);
  Lines seen;
  std::size_t sinceRelease = 0;
  for (std::string_view line : list) {
    if ((sinceRelease += line.size()) > (100u << 10)) {
      list.ReleaseBefore(line);
      sinceRelease = 0;
    }
    seen.emplace_back(line);
  }
  EXPECT_EQ(seen, SplitByModel(text));
}

// A run that hands every line it is done with to ReleaseBehind gives its input back as it goes,
// and every line it has still to read stays intact. Lines of 64 bytes, each of one letter, make
// a page that was given back too early show.
TEST(LineListRelease, BehindARunOnlyWhatItPassed) {
  constexpr std::size_t kLines = (40u << 20) / 64;
  std::string text;
  text.reserve(kLines * 64);
  for (std::size_t i = 0; i < kLines; ++i) text.append(63, static_cast<char>('a' + i % 26)) += '\n';
  LineList list = LineList::FromText(text);
  const std::string_view first = *list.begin();
  std::size_t index = 0;
  for (std::string_view line : list) {
    const char letter = static_cast<char>('a' + index++ % 26);
    ASSERT_TRUE(line.size() == 63 && line.front() == letter && line.back() == letter) << index;
    list.ReleaseBehind(line);
  }
  EXPECT_EQ(index, kLines);
  EXPECT_EQ(first[0], '\0') << "the first page was not given back";
}

TEST(LineListLoad, ReadsAPipeLongerThanItsFirstBuffer) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + "\r\n";
  std::thread writer([&] {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  const LineList list = LineList::LoadFromFile("/dev/fd/" + std::to_string(ends[0]));
  writer.join();
  close(ends[0]);
  EXPECT_EQ(Collect(list), SplitByModel(text));
}

// A load with pauses reads and counts in pieces of a few megabytes: a CR LF or two CRs at every
// megabyte boundary, and a NUL late in the file, split into the same lines as one read.
TEST(LineListLoad, PausesBetweenPiecesChangeNothing) {
  std::string text(13u << 20, 'a');
  for (std::size_t mb = 1; mb < 13; ++mb) {
    text[(mb << 20) - 1] = '\r';
    text[mb << 20] = mb / 4 % 2 ? '\n' : '\r';
  }
  text[(12u << 20) + 5] = '\0';
  TempFolder folder;
  const std::string path = folder.Path("big.txt");
  WriteFile(path, text);
  int pauses = 0;
  const LineList list = LineList::LoadFromFile(path, [&pauses] { ++pauses; });
  EXPECT_GT(pauses, 3);
  EXPECT_EQ(list.Count(), SplitByModel(text).size());
  EXPECT_EQ(Collect(list), SplitByModel(text));
}

// The text ends at its first NUL, so reading ends with the read that brought it: an endless
// device or a pipe still open behind the NUL is not read to its end.
TEST(LineListLoad, TheFirstNulEndsTheReadingAndIsReported) {
  TempFolder folder;
  WriteFile(folder.Path("nul.txt"), std::string("ab\ncd\0ef\n\0", 10));
  WriteFile(folder.Path("plain.txt"), "ab\ncd\n");
  struct Case {
    std::string path;
    std::vector<std::string> lines;
    std::optional<LineList::EndingNul> nul;
  } cases[] = {
      {folder.Path("nul.txt"), {"ab", "cd"}, LineList::EndingNul{5, 5}},
      {folder.Path("plain.txt"), {"ab", "cd"}, std::nullopt},
      {"/dev/zero", {}, LineList::EndingNul{0, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const LineList list = LineList::LoadFromFile(c.path);
    EXPECT_EQ(Collect(list), c.lines);
    ASSERT_EQ(list.EndedByNul().has_value(), c.nul.has_value());
    if (!c.nul) continue;
    EXPECT_EQ(list.EndedByNul()->offset, c.nul->offset);
    EXPECT_EQ(list.EndedByNul()->bytesAfter, c.nul->bytesAfter);
  }

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "x\ny\0z", 5), 5);  // and the writer stays
  const LineList piped = LineList::LoadFromFile("/dev/fd/" + std::to_string(ends[0]));
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(Collect(piped), (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(piped.EndedByNul());
  EXPECT_EQ(piped.EndedByNul()->offset, 3u);
  EXPECT_FALSE(piped.EndedByNul()->bytesAfter);
}

// A limit counts the text up to its first NUL; passing it stops the reading, of a file or a pipe.
TEST(LineListLoad, AByteLimitStopsTheReadingOfALargerText) {
  TempFolder folder;
  const std::string text(3u << 20, 'a');
  WriteFile(folder.Path("big.txt"), text);
  WriteFile(folder.Path("cut.txt"), text.substr(0, 100) + '\0' + text);
  constexpr std::size_t kLimit = 1u << 20;
  EXPECT_THROW(LineList::LoadFromFile(folder.Path("big.txt"), kLimit), std::length_error);
  EXPECT_EQ(LineList::LoadFromFile(folder.Path("big.txt"), text.size()).TextBytes(), text.size());
  EXPECT_EQ(LineList::LoadFromFile(folder.Path("cut.txt"), kLimit).TextBytes(), 100u);

  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // the writer meets the closed end
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  try {
    LineList::LoadFromFile("/dev/fd/" + std::to_string(ends[0]), kLimit);
    ADD_FAILURE() << "read the whole pipe";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), ("Cannot read file /dev/fd/" + std::to_string(ends[0]) +
                                ": its text is larger than 1048576 bytes")
                                   .c_str());
  }
  close(ends[0]);
  writer.join();
  std::signal(SIGPIPE, previous);
}

TEST(LineListLoad, ANamedPipeNobodyWritesToReadsAsEmpty) {
  TempFolder folder;
  const std::string path = folder.Path("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(LineList::LoadFromFile(path).Count(), 0u);  // instead of waiting for a writer
}

struct OpenFailure {
  const char* name;
  std::string (*makePath)(const TempFolder&);
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OpenFailure& c, std::ostream* out) {
  *out << c.name;
}

class LineListOpenFailures : public testing::TestWithParam<OpenFailure> {};

TEST_P(LineListOpenFailures, NameTheFile) {
  TempFolder folder;
  const std::string path = GetParam().makePath(folder);
  try {
    LineList::LoadFromFile(path);
    FAIL() << "loaded " << path;
  } catch (const os::FileError& error) {
    EXPECT_STREQ(error.what(), ("Cannot open file " + path).c_str());
    EXPECT_EQ(error.Path(), path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineListOpenFailures,
    testing::Values(
        OpenFailure{"MissingFile", [](const TempFolder& f) { return f.Path("missing.txt"); }},
        OpenFailure{"Folder",
                    [](const TempFolder& f) {
                      const std::string path = f.Path("folder");
                      mkdir(path.c_str(), 0700);
                      return path;
                    }},
        OpenFailure{"MissingFolder", [](const TempFolder& f) { return f.Path("none/a.txt"); }}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return info.param.name; });

// Reading this process's memory from address 0 fails after a successful open.
TEST(LineListLoad, ReadErrorNamesTheFileAndTheCause) {
  try {
    LineList::LoadFromFile("/proc/self/mem");
    FAIL() << "read /proc/self/mem";
  } catch (const os::FileError& error) {
    EXPECT_STREQ(error.what(), "Cannot read file /proc/self/mem: Input/output error");
  }
}

// Files whose size tells nothing of what a read gives: proc files say 0 bytes and hold more, sysfs
// files say a page and hold less, as a file that grew or shrank between open and read would.
TEST(LineListLoad, ReadsWhatIsThereWhateverTheSizeSays) {
  for (const char* path : {"/proc/version", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;  // not every kernel or container has both
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    struct stat info;
    ASSERT_EQ(stat(path, &info), 0);
    ASSERT_NE(static_cast<std::size_t>(info.st_size), text.size()) << path;
    EXPECT_EQ(Collect(LineList::LoadFromFile(path)), SplitByModel(text)) << path;
  }
}

TEST(LineListLoad, UnreadableFileCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root; the folder case covers it";
  TempFolder folder;
  const std::string path = folder.Path("locked.txt");
  WriteFile(path, "secret\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  try {
    LineList::LoadFromFile(path);
    FAIL() << "loaded " << path;
  } catch (const os::FileError& error) {
    EXPECT_STREQ(error.what(), ("Cannot open file " + path).c_str());
  }
}

}  // namespace
}  // namespace linecore
