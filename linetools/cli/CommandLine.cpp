#include "linetools/cli/CommandLine.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

namespace linecli {

const char* const kUsage =
    "Usage: linetool uniq [OPTIONS] [IN]\n"
    "       linetool sift-file [OPTIONS] FILE1 FILE2\n"
    "       linetool sift-words [OPTIONS] FILE1 (-k WORD [-k WORD ...] | --keywords-file F)\n"
    "       linetool --help | --version\n"
    "\n"
    "  uniq        the distinct non-empty lines of IN, in the line tools' table order\n"
    "  sift-file   the trimmed lines of FILE1 that are not among the trimmed lines of FILE2\n"
    "  sift-words  the trimmed, lower-cased lines of FILE1 in which no keyword occurs\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT      write to OUT, replaced only when the run succeeds\n"
    "                        (default: standard output)\n"
    "      --uniq            sift commands: remove duplicate lines from the result\n"
    "  -k, --keyword WORD    sift-words: a keyword, taken byte for byte; may be repeated\n"
    "      --keywords-file F sift-words: keywords one a line, blank lines dropped\n"
    "      --memory LIMIT    memory to use, e.g. 512M or 4G (default: half of the memory);\n"
    "                        larger inputs are handled in parts through temporary files\n"
    "      --tmp DIR         folder for temporary files (default: the output's folder,\n"
    "                        or $TMPDIR or /tmp when writing to standard output)\n"
    "  -j, --threads N       worker threads (default: one per processor)\n"
    "      --progress        show a progress bar on standard error\n"
    "      --no-progress     never show one (default: only on a terminal)\n"
    "  -h, --help            show this help\n"
    "  -V, --version         show the version\n"
    "\n"
    "An input of \"-\" (or none for uniq) is standard input. Lines end at CR LF, CR or LF, and\n"
    "a text ends at its first NUL byte; every output line ends in CR LF.\n"
    "Exit status: 0 done, 1 an input or output failed, 2 wrong usage.\n";

namespace {

// Short options that take a value, which may follow at once: -oOUT, -j2.
constexpr std::string_view kShortWithValue = "okj";

Command CommandNamed(const std::string& name) {
  if (name == "uniq") return Command::Uniq;
  if (name == "sift-file") return Command::SiftFile;
  if (name == "sift-words") return Command::SiftWords;
  throw UsageError("unknown command '" + name + "'");
}

int ParseThreads(const std::string& text) {
  int threads = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, threads);
  if (error != std::errc() || stop != end || threads < 1 || threads > 1024)
    throw UsageError("--threads wants a whole number from 1 to 1024, not '" + text + "'");
  return threads;
}

void CheckInputs(const CommandLine& line) {
  const std::size_t given = line.inputs.size();
  switch (line.command) {
    case Command::Uniq:
      if (given > 1) throw UsageError("uniq takes one input file");
      break;
    case Command::SiftFile:
      if (given != 2) throw UsageError("sift-file takes FILE1 and FILE2");
      if (line.inputs[0] == "-" && line.inputs[1] == "-")
        throw UsageError("standard input can be only one of the inputs");
      break;
    case Command::SiftWords:
      if (given != 1) throw UsageError("sift-words takes one input file, FILE1");
      if (line.keywords.empty() == !line.keywordsFile)
        throw UsageError("sift-words takes either -k WORD or --keywords-file F");
      if (line.keywordsFile && *line.keywordsFile == "-" && line.inputs[0] == "-")
        throw UsageError("standard input can be only one of the inputs");
      break;
    default:
      break;
  }
  const bool sifting = line.command == Command::SiftFile || line.command == Command::SiftWords;
  if (line.deduplicate && !sifting) throw UsageError("--uniq belongs to sift-file and sift-words");
  if ((!line.keywords.empty() || line.keywordsFile) && line.command != Command::SiftWords)
    throw UsageError("keywords belong to sift-words");
}

}  // namespace

std::uint64_t ParseMemorySize(const std::string& text) {
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // Each suffix multiplies by 1024 once more than the one before it.
  constexpr std::string_view kSuffixes = "KMGT";
  int shift = error == std::errc() && stop == end ? 0 : -1;
  if (error == std::errc() && stop + 1 == end) {
    const std::size_t suffix =
        kSuffixes.find(static_cast<char>(std::toupper(static_cast<unsigned char>(*stop))));
    if (suffix != std::string_view::npos) shift = 10 * static_cast<int>(suffix + 1);
  }
  if (shift < 0 || number == 0 || number > (std::numeric_limits<std::uint64_t>::max() >> shift))
    throw UsageError("--memory wants a size such as 512M or 4G, not '" + text + "'");
  return number << shift;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool commandSeen = false;
  bool optionsOver = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::optional<std::string> attached;  // the value in --name=value or -nVALUE
    if (!optionsOver && argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        attached = argument.substr(equals + 1);
        argument.resize(equals);
      }
    } else if (!optionsOver && argument.size() > 2 && argument[0] == '-' &&
               kShortWithValue.find(argument[1]) != std::string_view::npos) {
      attached = argument.substr(2);
      argument.resize(2);
    }
    const auto value = [&]() -> std::string {
      if (attached) return *std::exchange(attached, std::nullopt);
      if (i + 1 >= arguments.size()) throw UsageError(argument + " wants a value");
      return arguments[++i];
    };
    const bool option = !optionsOver && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      if (!commandSeen) {
        line.command = CommandNamed(argument);
        commandSeen = true;
      } else {
        line.inputs.push_back(argument);
      }
      continue;
    }
    if (argument == "--") {
      optionsOver = true;
    } else if (argument == "-h" || argument == "--help") {
      return CommandLine{};
    } else if (argument == "-V" || argument == "--version") {
      line.command = Command::Version;
      return line;
    } else if (argument == "-o" || argument == "--output") {
      line.output = value();
    } else if (argument == "--uniq") {
      line.deduplicate = true;
    } else if (argument == "-k" || argument == "--keyword") {
      line.keywords.push_back(value());
    } else if (argument == "--keywords-file") {
      line.keywordsFile = value();
    } else if (argument == "--memory") {
      line.memoryLimit = ParseMemorySize(value());
    } else if (argument == "--tmp") {
      line.temporaryFolder = value();
    } else if (argument == "-j" || argument == "--threads") {
      line.threads = ParseThreads(value());
    } else if (argument == "--progress") {
      line.progress = ProgressBar::Always;
    } else if (argument == "--no-progress") {
      line.progress = ProgressBar::Never;
    } else {
      throw UsageError("unknown option '" + argument + "'");
    }
    if (attached) throw UsageError(argument + " takes no value");
  }
  if (!commandSeen) throw UsageError("no command given");
  CheckInputs(line);
  return line;
}

}  // namespace linecli
