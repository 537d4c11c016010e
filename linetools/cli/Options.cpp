/*
 * Holds the options as one constexpr table from which the parser, its checks and the help text all
 * draw. ParseCommandLine looks a typed name up with FindOption and calls the row's apply function,
 * which stores the value in the CommandLine, passing it through a Parse function first where the
 * text has to be checked. OptionsHelp prints the same rows in table order, and CommandsNamed puts
 * a row's command bits into words for error messages.
 */
#include "linetools/cli/Options.h"

#include <algorithm>
#include <array>

#include "linetools/cli/CommandLine.h"

namespace linecli {

namespace {

// Where the help text of every row starts.
constexpr std::size_t kHelpColumn = 24;

// Matches whole, case-sensitive words; anything else, Sorted included, is a usage error.
lineengine::Order ParseOrder(const std::string& value) {
  if (value == "bucket") return lineengine::Order::Bucket;
  if (value == "input") return lineengine::Order::Input;
  if (value == "sorted") return lineengine::Order::Sorted;
  throw UsageError("--order wants bucket, input or sorted, not '" + value + "'");
}

std::string ParseLineEnd(const std::string& value) {
  if (value == "crlf") return "\r\n";
  if (value == "lf") return "\n";
  throw UsageError("--eol wants crlf or lf, not '" + value + "'");
}

linecore::KeywordEncoding ParseEncoding(const std::string& value) {
  if (const auto encoding = linecore::ParseKeywordEncoding(value)) return *encoding;
  throw UsageError("--keyword-encoding wants utf8, gb18030 or both, not '" + value + "'");
}

// A plain --stats arrives here as an empty value, because the parser leaves the value empty when
// an optional one was not attached.
Stats ParseStats(const std::string& value) {
  if (value.empty()) return Stats::Text;
  if (value == "json") return Stats::Json;
  throw UsageError("--stats takes nothing or =json, not '" + value + "'");
}

// An empty name would be taken for the root folder.
std::string ParseFolder(const std::string& value) {
  if (value.empty()) throw UsageError("--tmp wants a folder, not an empty name");
  return value;
}

using Line = CommandLine&;
using Value = const std::string&;

// A row gives the long name, the short letter or 0, the value's name (empty for a flag), whether
// the value may be left out, the help text, the commands that accept the option, and the function
// that applies it. Apply functions run in the order typed, so a repeated --order, or --progress
// against --no-progress, is settled by the last one, while --keyword and --keywords-file add to
// their lists. Help replaces the whole CommandLine with a fresh one, whose command is Help.
constexpr Option kOptions[] = {
    {"output", 'o', "OUT", false,
     "write to OUT, replaced only when the run succeeds\n(default: standard output); OUT.gz "
     "and OUT.zst are\nwritten compressed",
     kEveryCommand, [](Line line, Value value) { line.output = value; }},
    {"uniq", 0, "", false, "sift commands: remove duplicate lines from the result", kSiftBits,
     [](Line line, Value) { line.deduplicate = true; }},
    {"order", 0, "ORDER", false,
     "order of distinct lines: bucket (the line tools' table order,\nthe default), input "
     "(where each first occurs) or sorted (by bytes);\nsift commands: with --uniq",
     kEveryCommand, [](Line line, Value value) { line.order = ParseOrder(value); }},
    {"count", 'c', "", false, "put before each line how often it occurs, and a tab", kEveryCommand,
     [](Line line, Value) { line.count = true; }},
    {"repeated", 0, "", false, "only lines that occur more than once", kEveryCommand,
     [](Line line, Value) { line.repeated = true; }},
    {"once", 0, "", false, "only lines that occur exactly once", kEveryCommand,
     [](Line line, Value) { line.once = true; }},
    {"ignore-case", 'i', "", false,
     "uniq: ASCII letters compare alike; the spelling met first\nis written", kUniqBit,
     [](Line line, Value) { line.ignoreCase = true; }},
    {"trim", 0, "", false, "uniq: compare and write lines without surrounding bytes <= space",
     kUniqBit, [](Line line, Value) { line.trim = true; }},
    {"keyword", 'k', "WORD", false, "sift-words: a keyword; may be repeated", kSiftWordsBit,
     [](Line line, Value value) { line.keywords.push_back(value); }},
    {"keywords-file", 0, "F", false,
     "sift-words: keywords one a line, blank lines dropped;\nmay be repeated", kSiftWordsBit,
     [](Line line, Value value) { line.keywordsFiles.push_back(value); }},
    {"keyword-encoding", 0, "ENC", false,
     "sift-words: look for each keyword as its utf8 bytes, its\ngb18030 bytes or both (the "
     "default), lower-cased",
     kSiftWordsBit, [](Line line, Value value) { line.keywordEncoding = ParseEncoding(value); }},
    {"common", 0, "", false, "sift-file: keep the lines of FILE1 that ARE in the other files",
     kSiftFileBit, [](Line line, Value) { line.common = true; }},
    {"null", 'z', "", false, "lines end at NUL bytes, in and out", kEveryCommand,
     [](Line line, Value) { line.nulSeparated = true; }},
    {"eol", 0, "EOL", false, "end every output line with crlf (the default) or lf", kEveryCommand,
     [](Line line, Value value) { line.lineEnd = ParseLineEnd(value); }},
    {"removed", 0, "FILE", false,
     "write the lines left out to FILE, replaced only when the run\nsucceeds", kEveryCommand,
     [](Line line, Value value) { line.removed = value; }},
    {"stats", 0, "json", true, "a summary on standard error at the end; =json: one JSON\nobject",
     kEveryCommand, [](Line line, Value value) { line.stats = ParseStats(value); }},
    {"memory", 0, "LIMIT", false,
     "memory to use, e.g. 512M or 4G (default: half of the memory);\nlarger inputs are handled "
     "in parts through temporary files",
     kEveryCommand, [](Line line, Value value) { line.memoryLimit = ParseMemorySize(value); }},
    {"tmp", 0, "DIR", false,
     "folder for temporary files (default: the output's folder,\nor $TMPDIR or /tmp when writing "
     "to standard output)",
     kEveryCommand, [](Line line, Value value) { line.temporaryFolder = ParseFolder(value); }},
    {"threads", 'j', "N", false, "worker threads (default: one per processor)", kEveryCommand,
     [](Line line, Value value) { line.threads = ParseThreads(value); }},
    {"progress", 0, "", false, "show a progress bar on standard error", kEveryCommand,
     [](Line line, Value) { line.progress = ProgressBar::Always; }},
    {"no-progress", 0, "", false, "never show one (default: only on a terminal)", kEveryCommand,
     [](Line line, Value) { line.progress = ProgressBar::Never; }},
    {"help", 'h', "", false, "show this help", kEveryCommand,
     [](Line line, Value) { line = CommandLine{}; }},
    {"version", 'V', "", false, "show the version", kEveryCommand,
     [](Line line, Value) { line.command = Command::Version; }},
};

}  // namespace

std::span<const Option> Options() {
  return kOptions;
}

// A long name must match in full; an abbreviation is not found. The pointer leads into the static
// table, so the parser may keep it after the call.
const Option* FindOption(std::string_view typed) {
  const auto found = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& o) {
    if (typed.starts_with("--")) return typed.substr(2) == o.name;
    // Rows without a short letter hold 0, and the test for it keeps a dash followed by a NUL byte
    // from matching them.
    return typed.size() == 2 && typed[0] == '-' && o.shortName != 0 && typed[1] == o.shortName;
  });
  return found == std::end(kOptions) ? nullptr : found;
}

std::string OptionsHelp() {
  std::string help;
  for (const Option& option : kOptions) {
    std::string names = "  ";
    // The short form with its comma and space takes four characters, as many as the blanks that
    // stand in for it, so the long names line up.
    names += option.shortName != 0 ? std::string{'-', option.shortName, ','} + " " : "    ";
    names += "--" + std::string(option.name);
    // The brackets around the = show that an optional value has to be attached.
    if (option.valueOptional) {
      names += "[=" + std::string(option.valueName) + "]";
    } else if (!option.valueName.empty()) {
      names += " " + std::string(option.valueName);
    }
    // Leaves at least one space before the help: --output OUT fills 18 columns and is padded to
    // 24, while --keyword-encoding ENC fills 28 and is padded to 29.
    names.resize(std::max(kHelpColumn, names.size() + 1), ' ');
    help += names;
    for (const char c : option.help) {
      help += c;
      // Continuation lines start at the help column even when the names ran past it.
      if (c == '\n') help += std::string(kHelpColumn, ' ');
    }
    help += '\n';
  }
  return help;
}

// Names come in the order of kNames: the bits of both sift commands give "sift-file and
// sift-words", and a mask of 0 gives an empty string.
std::string CommandsNamed(unsigned commands) {
  constexpr std::array<std::pair<unsigned, std::string_view>, 3> kNames = {
      {{kUniqBit, "uniq"}, {kSiftFileBit, "sift-file"}, {kSiftWordsBit, "sift-words"}}};
  std::string named;
  for (const auto& [bit, name] : kNames) {
    if ((commands & bit) == 0) continue;
    if (!named.empty()) named += " and ";
    named += name;
  }
  return named;
}

}  // namespace linecli
