#include "linetools/cli/Options.h"

#include <algorithm>
#include <array>

#include "linetools/cli/CommandLine.h"

namespace linecli {

namespace {

// Where the help text of every row starts.
constexpr std::size_t kHelpColumn = 24;

constexpr Option kOptions[] = {
    {"output", 'o', "OUT",
     "write to OUT, replaced only when the run succeeds\n(default: standard output)", kEveryCommand,
     [](CommandLine& line, const std::string& value) { line.output = value; }},
    {"uniq", 0, "", "sift commands: remove duplicate lines from the result", kSiftBits,
     [](CommandLine& line, const std::string&) { line.deduplicate = true; }},
    {"keyword", 'k', "WORD", "sift-words: a keyword, taken byte for byte; may be repeated",
     kSiftWordsBit,
     [](CommandLine& line, const std::string& value) { line.keywords.push_back(value); }},
    {"keywords-file", 0, "F", "sift-words: keywords one a line, blank lines dropped", kSiftWordsBit,
     [](CommandLine& line, const std::string& value) { line.keywordsFile = value; }},
    {"memory", 0, "LIMIT",
     "memory to use, e.g. 512M or 4G (default: half of the memory);\nlarger inputs are handled "
     "in parts through temporary files",
     kEveryCommand,
     [](CommandLine& line, const std::string& value) {
       line.memoryLimit = ParseMemorySize(value);
     }},
    {"tmp", 0, "DIR",
     "folder for temporary files (default: the output's folder,\nor $TMPDIR or /tmp when writing "
     "to standard output)",
     kEveryCommand,
     [](CommandLine& line, const std::string& value) { line.temporaryFolder = value; }},
    {"threads", 'j', "N", "worker threads (default: one per processor)", kEveryCommand,
     [](CommandLine& line, const std::string& value) { line.threads = ParseThreads(value); }},
    {"progress", 0, "", "show a progress bar on standard error", kEveryCommand,
     [](CommandLine& line, const std::string&) { line.progress = ProgressBar::Always; }},
    {"no-progress", 0, "", "never show one (default: only on a terminal)", kEveryCommand,
     [](CommandLine& line, const std::string&) { line.progress = ProgressBar::Never; }},
    {"help", 'h', "", "show this help", kEveryCommand,
     [](CommandLine& line, const std::string&) { line = CommandLine{}; }},
    {"version", 'V', "", "show the version", kEveryCommand,
     [](CommandLine& line, const std::string&) { line.command = Command::Version; }},
};

}  // namespace

std::span<const Option> Options() {
  return kOptions;
}

const Option* FindOption(std::string_view typed) {
  const auto found = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& o) {
    if (typed.starts_with("--")) return typed.substr(2) == o.name;
    return typed.size() == 2 && typed[0] == '-' && o.shortName != 0 && typed[1] == o.shortName;
  });
  return found == std::end(kOptions) ? nullptr : found;
}

std::string OptionsHelp() {
  std::string help;
  for (const Option& option : kOptions) {
    std::string names = "  ";
    names += option.shortName != 0 ? std::string{'-', option.shortName, ','} + " " : "    ";
    names += "--" + std::string(option.name);
    if (!option.valueName.empty()) names += " " + std::string(option.valueName);
    names.resize(std::max(kHelpColumn, names.size() + 1), ' ');
    help += names;
    for (const char c : option.help) {
      help += c;
      if (c == '\n') help += std::string(kHelpColumn, ' ');
    }
    help += '\n';
  }
  return help;
}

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
