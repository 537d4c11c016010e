// linetool's arguments: what each valid call asks for, and a clear refusal of the others.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "linetools/cli/CommandLine.h"
#include "linetools/cli/Options.h"
#include "linetools/cli/ProgressDisplay.h"

namespace {

using linecli::Command;
using linecli::ParseCommandLine;
using linecli::UsageError;

// Word lists go through ParseCommandLine, and the tests compare the fields of the result, or
// expect UsageError; RequestOf then shows what some of those fields ask of the engine. The option
// table serves as the reference for the written documentation: FileText loads a document, Section
// cuts out the part about options, OptionsIn collects the names in it, and the set must equal that
// of TableOptions, so a missing name fails as much as an extra one. The progress line is rendered
// from fixed numbers, without a clock.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further space find gives npos; capping it at the size keeps `end + 1` from
    // wrapping to 0, which would start the loop over.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    // An empty stretch between two spaces gives no word, so an empty argument or one holding a
    // space needs an explicit list instead.
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

TEST(CommandLine, ValidCalls) {
  auto line = ParseCommandLine(Words("uniq"));
  EXPECT_EQ(line.command, Command::Uniq);
  EXPECT_TRUE(line.inputs.empty());

  line = ParseCommandLine(Words("uniq in.txt -o out.txt --memory 1G -j 2 --tmp /var/tmp"));
  EXPECT_EQ(line.inputs, std::vector<std::string>{"in.txt"});
  EXPECT_EQ(line.output, "out.txt");
  EXPECT_EQ(line.memoryLimit, std::uint64_t{1} << 30);
  EXPECT_EQ(line.threads, 2);
  EXPECT_EQ(line.temporaryFolder, "/var/tmp");

  line = ParseCommandLine(Words("sift-file --uniq a.txt b.txt --output=o.txt -j3 --no-progress"));
  EXPECT_EQ(line.command, Command::SiftFile);
  EXPECT_EQ(line.inputs, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(line.deduplicate);
  EXPECT_EQ(line.output, "o.txt");
  EXPECT_EQ(line.threads, 3);
  EXPECT_EQ(line.progress, linecli::ProgressBar::Never);

  // A value attached to -k may itself start with a dash, so "-k-x" yields the keyword "-x"; after
  // "--" even "-k.txt" is an input.
  line = ParseCommandLine({"sift-words", "-k", "@163", "-k-x", "--keyword", "a b", "--", "-k.txt"});
  EXPECT_EQ(line.inputs, std::vector<std::string>{"-k.txt"});
  EXPECT_EQ(line.keywords, (std::vector<std::string>{"@163", "-x", "a b"}));

  EXPECT_EQ(
      ParseCommandLine(Words("sift-words f --keywords-file k --keywords-file l")).keywordsFiles,
      (std::vector<std::string>{"k", "l"}));
  EXPECT_EQ(ParseCommandLine(Words("sift-words f -k x")).keywordEncoding,
            linecore::KeywordEncoding::Both);
  EXPECT_EQ(ParseCommandLine(Words("sift-words f -k x --keyword-encoding gb18030")).keywordEncoding,
            linecore::KeywordEncoding::Gb18030);

  line = ParseCommandLine(Words("uniq a b - -c -i --trim --order sorted --once --eol lf --stats"));
  EXPECT_EQ(line.inputs, (std::vector<std::string>{"a", "b", "-"}));
  EXPECT_TRUE(line.count && line.ignoreCase && line.trim && line.once && !line.repeated);
  EXPECT_EQ(line.order, lineengine::Order::Sorted);
  EXPECT_EQ(line.lineEnd, "\n");
  EXPECT_EQ(line.stats, linecli::Stats::Text);
  const lineengine::RunRequest request = linecli::RequestOf(line);
  EXPECT_EQ(request.occurrences, lineengine::Occurrences::Once);
  EXPECT_FALSE(request.Plain());

  line = ParseCommandLine(Words("sift-file a b c --common --uniq --repeated -z --stats=json"));
  EXPECT_TRUE(line.common && line.deduplicate && line.repeated && line.nulSeparated);
  EXPECT_EQ(line.stats, linecli::Stats::Json);
  // The length is spelled out because a plain "\0" literal would convert to an empty string.
  EXPECT_EQ(linecli::RequestOf(line).lineEnd, std::string(1, '\0'));
  EXPECT_TRUE(linecli::RequestOf(ParseCommandLine(Words("sift-file a b --uniq"))).Plain());
  // Help wins over the command named before it.
  EXPECT_EQ(ParseCommandLine(Words("uniq --help")).command, Command::Help);
  EXPECT_EQ(ParseCommandLine(Words("-V")).command, Command::Version);
}

TEST(CommandLine, RefusedCalls) {
  // The empty text becomes a call with no arguments at all. 99999999999T is about 1.1e23 bytes,
  // past the 1.8e19 that 64 bits hold.
  const char* const calls[] = {
      "",
      "sort in.txt",
      "uniq --frobnicate",
      "uniq -o",
      "uniq --uniq",
      "uniq -k x",
      "uniq --memory lots",
      "uniq --memory 0",
      "uniq --memory 99999999999T",
      "uniq --memory 5X",
      "uniq -j 0",
      "uniq -j two",
      "uniq --no-progress=yes",
      "sift-file a",
      "sift-words a -k x --order input",
      "sift-file a b --count",
      "uniq --repeated --once",
      "uniq -z --eol lf",
      "uniq --eol cr",
      "uniq --order random",
      "uniq --stats=yaml",
      "uniq --common",
      "sift-words a -k x --common",
      "sift-file a b -i",
      "sift-words a -k x --trim",
      "uniq -o x --removed x",
      "uniq a - -",
      "uniq --order",
      "sift-file - -",
      "sift-words a",
      "sift-words a -k x --keyword-encoding latin1",
      "uniq --keyword-encoding utf8",
      "sift-words a -k x --keywords-file k",
      "sift-words - --keywords-file -",
  };
  for (const char* call : calls) EXPECT_THROW(ParseCommandLine(Words(call)), UsageError) << call;
}

// Suffixes are powers of 1024 in either case: "64m" is 64 * 2^20 = 67108864. The last value is
// shifted as 64 bits, since 2 << 40 does not fit an int.
TEST(CommandLine, MemorySizes) {
  EXPECT_EQ(linecli::ParseMemorySize("4096"), 4096u);
  EXPECT_EQ(linecli::ParseMemorySize("512K"), 512u << 10);
  EXPECT_EQ(linecli::ParseMemorySize("64m"), 64u << 20);
  EXPECT_EQ(linecli::ParseMemorySize("2T"), std::uint64_t{2} << 40);
}

// A file that cannot be opened gives an empty text, which the callers notice through an empty
// Section.
std::string FileText(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text from the line that starts with `heading` to the next heading of the same kind.
std::string Section(const std::string& text, const std::string& heading, const std::string& next) {
  // The line breaks on both sides make the heading match a whole line only.
  const std::size_t begin = text.find("\n" + heading + "\n");
  if (begin == std::string::npos) return {};
  // The search starts past the heading's own line; from `begin` it would find that heading again,
  // as ".SH OPTIONS" also starts with ".SH ".
  const std::size_t end = text.find("\n" + next, begin + heading.size() + 2);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Collects what the pattern's first group captures, so each pattern needs one around the option
// name; repeated mentions merge in the set.
std::set<std::string> OptionsIn(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex option(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    found.insert((*it)[1]);
  return found;
}

std::set<std::string> TableOptions(bool withShortNames) {
  std::set<std::string> names;
  for (const linecli::Option& option : linecli::Options()) {
    names.insert("--" + std::string(option.name));
    // A short name of 0 means the option has none; the braces build a two-character string of the
    // dash and the letter.
    if (withShortNames && option.shortName != 0) names.insert({'-', option.shortName});
  }
  return names;
}

// The manual page, the README and the help text name exactly the options the parser takes.
TEST(OptionTable, ManualPageReadmeAndHelpNameEveryOptionAndNoOther) {
  // The tag lines of the manual page's OPTIONS section, roff's "\-" read as "-".
  const std::string options = Section(FileText(LINETOOL_MAN_PAGE), ".SH OPTIONS", ".SH ");
  ASSERT_FALSE(options.empty());
  std::string tags;
  std::istringstream lines(options);
  // In the manual page the line right after ".TP" is the tag, so only those lines count, and
  // options mentioned in descriptions do not.
  for (std::string line, previous; std::getline(lines, line); previous = line)
    if (previous == ".TP") tags += std::regex_replace(line, std::regex(R"(\\-)"), "-") + "\n";
  EXPECT_EQ(OptionsIn(tags, R"((?:^|[\s"])(--?[A-Za-z][a-z-]*))"), TableOptions(true)) << tags;

  // Deeper "### " headings do not end the section, as the search wants a line starting with "## ".
  const std::string readme = Section(FileText(CORVANE_README), "## linetool", "## ");
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(OptionsIn(readme, R"((--[a-z][a-z-]*))"), TableOptions(false));

  const std::string help = linecli::UsageText();
  // Only a name that opens an indented line counts, alone or after a short form such as "-o, ".
  // Were "Options:" absent, substr would throw and fail the test.
  EXPECT_EQ(OptionsIn(help.substr(help.find("Options:")), R"(\n +(?:-., )?(--[a-z][a-z-]*))"),
            TableOptions(false));
}

TEST(ProgressDisplay, ShowsPercentRateAndTimeLeft) {
  // 250 of 1000 fills 6 of 24 cells; 2,000,000 lines in 2 seconds make 1.0M a second, and the
  // remaining 75% takes three times the 2 seconds spent.
  EXPECT_EQ(linecli::ProgressDisplay::Render({"filtering", 250, 1000, 2'000'000, 2.0}),
            "filtering            [######..................]  25%  1.0M lines/s  0:00:06 left");
  // With a total of 0 there is no share to work out, so the bar stays at 0% and no time left is
  // shown.
  EXPECT_EQ(linecli::ProgressDisplay::Render({"reading", 10, 0, 1500, 1.0}),
            "reading              [........................]   0%  1.5k lines/s");
  EXPECT_EQ(linecli::ProgressDisplay::Render({nullptr, 0, 0, 0, 0.0}),
            "starting             [........................]   0%");
}

}  // namespace
