// What linetool was asked to do, read from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "linetools/core/KeywordEncodings.h"
#include "linetools/engine/RunRequest.h"

namespace linecli {

// Arguments that do not make a valid call; the message says which and why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Command { Help, Version, Uniq, SiftFile, SiftWords };
enum class ProgressBar { WhenTerminal, Always, Never };
enum class Stats { None, Text, Json };

struct CommandLine {
  Command command = Command::Help;
  std::vector<std::string> inputs;  // IN ...; or FILE1 and the FILE2s
  std::optional<std::string> output;
  bool deduplicate = false;
  std::vector<std::string> keywords;
  std::vector<std::string> keywordsFiles;
  linecore::KeywordEncoding keywordEncoding = linecore::KeywordEncoding::Both;
  std::optional<lineengine::Order> order;
  bool count = false;
  bool repeated = false;
  bool once = false;
  bool ignoreCase = false;
  bool trim = false;
  bool nulSeparated = false;
  std::optional<std::string> lineEnd;  // from --eol
  bool common = false;
  std::optional<std::string> removed;
  Stats stats = Stats::None;
  std::optional<std::uint64_t> memoryLimit;
  std::optional<std::string> temporaryFolder;
  std::optional<int> threads;
  ProgressBar progress = ProgressBar::WhenTerminal;
};

// `arguments` without the program name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "4096", "512K", "64M", "1G", "2T" (powers of 1024); throws UsageError.
std::uint64_t ParseMemorySize(const std::string& text);
// A whole number from 1 to 1024; throws UsageError.
int ParseThreads(const std::string& text);

// The run the call asks for.
lineengine::RunRequest RequestOf(const CommandLine& line);

// What --help prints.
std::string UsageText();

}  // namespace linecli
