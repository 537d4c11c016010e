// linetool's runs with choices: for every choice, the same result and the same removed lines in
// memory on one thread and on two and through any number of parts; the default order equal to
// the windows' run, and first-seen order equal to a small model.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "linetools/core/LineList.h"
#include "linetools/engine/CommandRuns.h"
#include "linetools/engine/RequestRuns.h"
#include "tests/support/TempFolder.h"

namespace {

using lineengine::Occurrences;
using lineengine::Order;
using lineengine::RunKind;
using lineengine::RunRequest;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Lines from a small pool, so that most repeat, with blanks, spaces, case, every line break and
// a NUL near the end; large enough that a run in memory takes two workers.
std::string Generated(unsigned seed, char separator) {
  // The seed alone decides the text, so each input is the same on every run and differs between
  // files.
  std::mt19937 random(seed);
  const char* const breaks[] = {"\r\n", "\n", "\r"};
  std::string text;
  while (text.size() < (std::size_t{1} << 20) + 4096) {
    const unsigned n = random() % 30000;
    std::string line = (n % 7 == 0 ? "Name." : "name.") + std::to_string(n) + "@ex.cn";
    if (n % 11 == 0) line = "  " + line + "\t";
    if (n % 13 == 0) line.clear();
    text += line;
    if (separator == '\0') {
      text += '\0';
    } else {
      text += breaks[random() % 3];
    }
  }
  if (separator != '\0') text += "last\0ignored\n";
  return text;
}

struct Choice {
  const char* name;
  RunRequest request;
};

// Sets the kind, the order and whether to deduplicate; all other fields keep their defaults.
RunRequest Request(RunKind kind, Order order, bool deduplicate = true) {
  RunRequest request;
  request.kind = kind;
  request.order = order;
  request.deduplicate = deduplicate;
  return request;
}

// One request variable is reused below. Assigning a new Request to it clears the flags of the
// choice before, so a choice added here should start that way unless it means to inherit them.
std::vector<Choice> Choices(const TempFolder& folder) {
  const std::string in = folder.Path("in.txt");
  const std::string other = folder.Path("other.txt");
  std::vector<Choice> choices;
  // Takes the request by value, so later changes to the shared variable don't reach the choices
  // already stored.
  const auto add = [&](const char* name, RunRequest request, std::vector<std::string> inputs) {
    request.inputs = std::move(inputs);
    request.removedPath = folder.Path("removed.txt");
    choices.push_back({name, std::move(request)});
  };
  add("bucket order", Request(RunKind::Uniq, Order::Bucket), {in});
  add("input order, two inputs", Request(RunKind::Uniq, Order::Input), {in, other});
  RunRequest request = Request(RunKind::Uniq, Order::Sorted);
  request.count = true;
  add("sorted with counts", request, {in});
  request = Request(RunKind::Uniq, Order::Input);
  request.occurrences = Occurrences::Repeated;
  request.ignoreCase = true;
  add("repeated, ignoring case", request, {in});
  request = Request(RunKind::Uniq, Order::Bucket);
  request.occurrences = Occurrences::Once;
  request.trim = true;
  request.count = true;
  add("once, trimmed", request, {in});
  request = Request(RunKind::Uniq, Order::Input);
  request.nulSeparated = true;
  // Built by count, since a string made from the literal "\0" would have no bytes at all.
  request.lineEnd = std::string(1, '\0');
  add("NUL-separated", request, {folder.Path("nul.txt")});
  // Changes the order alone and so keeps the NUL separator and line end set just above.
  request.order = Order::Sorted;
  add("NUL-separated, sorted", request, {folder.Path("nul.txt")});
  request = Request(RunKind::Uniq, Order::Sorted);
  request.ignoreCase = true;
  request.trim = true;
  add("sorted, ignoring case, trimmed", request, {in});
  // The one choice that passes false for deduplicate.
  add("sift-file", Request(RunKind::SiftFile, Order::Bucket, false), {in, other});
  request = Request(RunKind::SiftFile, Order::Input);
  request.common = true;
  add("sift-file common, unique", request, {in, other, other});
  add("sift-file, unique, sorted", Request(RunKind::SiftFile, Order::Sorted), {in, other});
  request = Request(RunKind::SiftWords, Order::Sorted);
  request.keywords = {"name.1", "99"};
  add("sift-words, unique", request, {in});
  return choices;
}

// Parts forced (0: as the memory limit decides) and the bytes past which a part is split into
// pieces at keys inside its buckets (0: as the limit decides).
struct Way {
  int threads;
  int forcedParts;
  // Defaults to 0 so that a way can be written as {2, 3}. Run casts it to an unsigned 64-bit
  // number, so it must not be negative.
  int forcedPieceBytes = 0;
};

class RequestRunsTest : public ::testing::Test {
 protected:
  // Runs before each test, on new folders. All three texts draw from the same 30,000 numbers, so
  // in.txt and other.txt share many lines. The cut at 200,000 bytes may fall inside a line.
  void SetUp() override {
    WriteFile(folder_.Path("in.txt"), Generated(1, '\n'));
    WriteFile(folder_.Path("other.txt"), Generated(2, '\n').substr(0, 200000));
    WriteFile(folder_.Path("nul.txt"), Generated(3, '\0'));
  }

  // The result and the removed lines; the progress of its last phase ends at its total.
  std::pair<std::string, std::string> Run(const RunRequest& request, Way way) {
    // The settings keep a pointer to it, so it must live until the run is over.
    lineengine::RunProgress progress;
    lineengine::RunSettings settings;
    settings.progress = &progress;
    settings.threads = way.threads;
    settings.forcedParts = way.forcedParts;
    settings.forcedPieceBytes = static_cast<std::uint64_t>(way.forcedPieceBytes);
    settings.temporaryFolder = scratch_.Path("");
    lineengine::LineOutput output(folder_.Path("out.txt"), request.lineEnd);
    lineengine::LineOutput removed(folder_.Path("removed.txt"), request.lineEnd);
    lineengine::RunRequested(request, settings, output, &removed);
    // Both outputs are committed before their files are read back. The texts are returned as
    // copies, so the next run can write to the same two paths.
    output.Commit();
    removed.Commit();
    const lineengine::RunProgress::Reading reading = progress.Read();
    EXPECT_EQ(reading.done, reading.total) << reading.phase;
    return {ReadFile(folder_.Path("out.txt")), ReadFile(folder_.Path("removed.txt"))};
  }

  TempFolder folder_;
  // Apart from folder_, so that a test can tell whether a run left temporary files behind.
  TempFolder scratch_;
};

TEST_F(RequestRunsTest, SameBytesInMemoryOnAnyThreadsAndInAnyParts) {
  // In turn: one thread and two with nothing forced, three parts on two threads, eight on one,
  // then one part split past 30,000 bytes and three split past 3,000.
  const Way ways[] = {{1, 0}, {2, 0}, {2, 3}, {1, 8}, {1, 1, 30000}, {2, 3, 3000}};
  for (const Choice& choice : Choices(folder_)) {
    SCOPED_TRACE(choice.name);
    const auto first = Run(choice.request, ways[0]);
    // Without this, runs that all wrote nothing would agree and pass.
    EXPECT_FALSE(first.first.empty());
    // Starts again at ways[0], so the same run done twice must also give the same bytes.
    for (const Way& way : ways) {
      const auto again = Run(choice.request, way);
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, and they
      // can exceed a megabyte.
      EXPECT_TRUE(again == first) << way.threads << " threads, " << way.forcedParts << " parts, "
                                  << way.forcedPieceBytes << " bytes a piece";
    }
    EXPECT_TRUE(scratch_.Names().empty());
  }
}

TEST_F(RequestRunsTest, BucketOrderIsTheWindowsOrderAndInputOrderIsFirstSeen) {
  RunRequest request = Request(RunKind::Uniq, Order::Bucket);
  request.inputs = {folder_.Path("in.txt")};
  {
    // The plain run gets default settings and no output for removed lines; it must be committed
    // before plain.txt is read below.
    lineengine::RunSettings settings;
    lineengine::LineOutput output(folder_.Path("plain.txt"));
    lineengine::RunUniq(request.inputs[0], settings, output);
    output.Commit();
  }
  EXPECT_EQ(Run(request, {2, 0}).first, ReadFile(folder_.Path("plain.txt")));

  request.order = Order::Input;
  std::string expected;
  std::string removed;
  // Holds views and not copies, so lookups are valid only while the lines' text is alive.
  std::unordered_set<std::string_view> seen;
  const std::string text = ReadFile(folder_.Path("in.txt"));
  const linecore::LineList lines = linecore::LineList::FromText(text.substr(0, text.find('\0')));
  for (const std::string_view line : lines) {
    // Blank lines go to removed without entering the set; any other line is expected the first
    // time and removed after that. The lines a, blank, a give "a" as expected, and blank then "a"
    // as removed.
    std::string& to = !line.empty() && seen.insert(line).second ? expected : removed;
    // The model ends each line with CRLF whichever break the input had, and the request leaves its
    // line end at the default, so the two must agree.
    to.append(line).append("\r\n");
  }
  // Two threads and three forced parts, so first-seen order has to survive the keys being divided.
  EXPECT_EQ(Run(request, {2, 3}), std::make_pair(expected, removed));
}

}  // namespace
