/*
 * Turns the argument list into a CommandLine, and that into the engine's RunRequest.
 * ParseCommandLine goes from left to right, finds each option's row with FindOption and lets the
 * row's apply function write into the CommandLine; words that are not options become the command
 * and then the inputs. Rules that involve several arguments wait for CheckInputs, which runs once
 * the list is used up. RequestOf tests nothing again and relies on those checks having passed.
 */
#include "linetools/cli/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

#include "linetools/cli/Options.h"

namespace linecli {

namespace {

constexpr std::string_view kUsageHead =
    "Usage: linetool uniq [OPTIONS] [IN ...]\n"
    "       linetool sift-file [OPTIONS] FILE1 FILE2 [FILE2 ...]\n"
    "       linetool sift-words [OPTIONS] FILE1 (-k WORD [-k WORD ...] | --keywords-file F ...)\n"
    "       linetool --help | --version\n"
    "\n"
    "  uniq        the distinct non-empty lines of the INs, read as one stream, in the line\n"
    "              tools' table order\n"
    "  sift-file   the trimmed lines of FILE1 that are not among the trimmed lines of the\n"
    "              FILE2s\n"
    "  sift-words  the trimmed, lower-cased lines of FILE1 in which no keyword occurs\n"
    "\n"
    "Options:\n";

constexpr std::string_view kUsageTail =
    "\n"
    "An input of \"-\" (or none for uniq) is standard input. Inputs compressed with gzip, zstd,\n"
    "xz or bzip2 are read as their text, known by their first bytes. Lines end at CR LF, CR or\n"
    "LF, and a text ends at its first NUL byte; every output line ends in CR LF, unless -z or\n"
    "--eol say otherwise.\n"
    "Exit status: 0 done, 1 an input or output failed, 2 wrong usage.\n";

// The command as the single bit that an option's commands mask is tested against; Help and Version
// give 0, which matches no mask.
unsigned BitOf(Command command) {
  switch (command) {
    case Command::Uniq:
      return kUniqBit;
    case Command::SiftFile:
      return kSiftFileBit;
    case Command::SiftWords:
      return kSiftWordsBit;
    default:
      return 0;
  }
}

// A short option that takes a value may have it attached: -oOUT, -j2.
bool ShortWithValue(const std::string& argument) {
  // A bare -o is only two characters long and takes its value from the next argument instead.
  // Flags are not split, so -cz stays whole and is later refused as an unknown option.
  if (argument.size() <= 2 || argument[0] != '-' || argument[1] == '-') return false;
  const Option* option = FindOption(argument.substr(0, 2));
  return option != nullptr && !option->valueName.empty() && !option->valueOptional;
}

Command CommandNamed(const std::string& name) {
  if (name == "uniq") return Command::Uniq;
  if (name == "sift-file") return Command::SiftFile;
  if (name == "sift-words") return Command::SiftWords;
  throw UsageError("unknown command '" + name + "'");
}

}  // namespace

int ParseThreads(const std::string& text) {
  int threads = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, threads);
  // from_chars stops at the first character it cannot use, so stop != end refuses 4x; an empty
  // text or a number too large for int comes back as an error.
  if (error != std::errc() || stop != end || threads < 1 || threads > 1024)
    throw UsageError("--threads wants a whole number from 1 to 1024, not '" + text + "'");
  return threads;
}

namespace {

void CheckInputs(const CommandLine& line, const std::vector<const Option*>& options) {
  const std::size_t given = line.inputs.size();
  switch (line.command) {
    case Command::SiftFile:
      if (given < 2) throw UsageError("sift-file takes FILE1 and at least one FILE2");
      break;
    case Command::SiftWords:
      if (given != 1) throw UsageError("sift-words takes one input file, FILE1");
      // The two sides are equal when both lists are empty and when both are filled, so exactly one
      // source of keywords passes.
      if (line.keywords.empty() == line.keywordsFiles.empty())
        throw UsageError("sift-words takes either -k WORD or --keywords-file F");
      break;
    default:
      break;
  }
  // Standard input can be read only once, so keyword files count too: sift-words - --keywords-file
  // - names it twice and is refused.
  std::vector<std::string> reading = line.inputs;
  if (line.command == Command::Uniq && reading.empty()) reading.push_back("-");
  reading.insert(reading.end(), line.keywordsFiles.begin(), line.keywordsFiles.end());
  if (std::count(reading.begin(), reading.end(), "-") > 1)
    throw UsageError("standard input can be only one of the inputs");
  for (const Option* option : options) {
    if ((option->commands & BitOf(line.command)) == 0)
      throw UsageError("--" + std::string(option->name) + " belongs to " +
                       CommandsNamed(option->commands));
  }
  const bool tallies = line.command == Command::Uniq || line.deduplicate;
  if (!tallies && (line.order || line.count || line.repeated || line.once))
    throw UsageError("--order, --count, --repeated and --once want --uniq with " +
                     CommandsNamed(kSiftBits));
  if (line.repeated && line.once) throw UsageError("--repeated and --once exclude each other");
  if (line.nulSeparated && line.lineEnd)
    throw UsageError("-z ends every line with a NUL byte; --eol cannot be given with it");
  if (line.removed && line.output && *line.removed == *line.output)
    throw UsageError("--removed and --output name the same file");
}

}  // namespace

std::uint64_t ParseMemorySize(const std::string& text) {
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // Each suffix multiplies by 1024 once more than the one before it.
  constexpr std::string_view kSuffixes = "KMGT";
  // -1 marks text that is neither a plain number nor a number with one suffix. For 64M the number
  // is 64, M is at index 1 of kSuffixes, and the shift becomes 10 * 2 = 20, giving 67108864.
  int shift = error == std::errc() && stop == end ? 0 : -1;
  if (error == std::errc() && stop + 1 == end) {
    const std::size_t suffix =
        kSuffixes.find(static_cast<char>(std::toupper(static_cast<unsigned char>(*stop))));
    if (suffix != std::string_view::npos) shift = 10 * static_cast<int>(suffix + 1);
  }
  // The sign must be tested first, since shifting by a negative count is undefined. Comparing with
  // the maximum shifted right catches overflow before it happens: with T the shift is 40, so
  // 16777215T passes and 16777216T does not.
  if (shift < 0 || number == 0 || number > (std::numeric_limits<std::uint64_t>::max() >> shift))
    throw UsageError("--memory wants a size such as 512M or 4G, not '" + text + "'");
  return number << shift;
}

lineengine::RunRequest RequestOf(const CommandLine& line) {
  lineengine::RunRequest request;
  request.kind = line.command == Command::SiftFile    ? lineengine::RunKind::SiftFile
                 : line.command == Command::SiftWords ? lineengine::RunKind::SiftWords
                                                      : lineengine::RunKind::Uniq;
  if (!line.inputs.empty()) request.inputs = line.inputs;
  request.keywords = line.keywords;
  request.common = line.common;
  request.deduplicate = line.command == Command::Uniq || line.deduplicate;
  request.order = line.order.value_or(lineengine::Order::Bucket);
  request.count = line.count;
  request.occurrences = line.repeated ? lineengine::Occurrences::Repeated
                        : line.once   ? lineengine::Occurrences::Once
                                      : lineengine::Occurrences::Any;
  request.ignoreCase = line.ignoreCase;
  request.trim = line.trim;
  request.nulSeparated = line.nulSeparated;
  // The NUL is built by count because a "\0" literal would convert to an empty string.
  request.lineEnd = line.nulSeparated ? std::string(1, '\0') : line.lineEnd.value_or("\r\n");
  request.removedPath = line.removed;
  return request;
}

std::string UsageText() {
  return std::string(kUsageHead) + OptionsHelp() + std::string(kUsageTail);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<const Option*> given;
  bool commandSeen = false;
  bool optionsOver = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::optional<std::string> attached;  // the value in --name=value or -nVALUE
    if (!optionsOver && argument.starts_with("--")) {
      // Only the first = splits, so --keyword=a=b gives the value a=b.
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        attached = argument.substr(equals + 1);
        argument.resize(equals);
      }
    } else if (!optionsOver && ShortWithValue(argument)) {
      attached = argument.substr(2);
      argument.resize(2);
    }
    // A lone - is not an option but an input, and after -- words that begin with a dash count as
    // plain words too.
    const bool isOption = !optionsOver && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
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
      continue;
    }
    const Option* option = FindOption(argument);
    if (option == nullptr) throw UsageError("unknown option '" + argument + "'");
    std::string value;
    // An optional value is taken only when attached: in --stats json the word json is read as a
    // separate argument.
    if (option->valueOptional) {
      if (attached) value = *std::exchange(attached, std::nullopt);
    } else if (!option->valueName.empty()) {
      if (attached) {
        value = *std::exchange(attached, std::nullopt);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken as it is, even when it starts with a dash.
        value = arguments[++i];
      } else {
        throw UsageError(argument + " wants a value");
      }
    }
    option->apply(line, value);
    // Help and version end the parse at once: later arguments are not read, and CheckInputs does
    // not run.
    if (line.command == Command::Help || line.command == Command::Version) return line;
    // Both branches above empty attached when they use it, so a value still here was given to an
    // option that takes none, as in --count=3.
    if (attached) throw UsageError(argument + " takes no value");
    given.push_back(option);
  }
  if (!commandSeen) throw UsageError("no command given");
  CheckInputs(line, given);
  return line;
}

}  // namespace linecli
