// linetool's argument parsing: any words either make a call that holds together or are refused
// with a usage error; nothing else may come out of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linetools/cli/CommandLine.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// The input's NUL-separated pieces are the arguments.
std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
  // Starting with one empty argument makes n NULs give n + 1 arguments: no input gives a single
  // empty one, and "a", NUL, NUL, "b" gives "a", "" and "b".
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  return arguments;
}

// Checks the rules of the chosen command first, then those shared by the commands that process
// lines.
void CheckCall(const linecli::CommandLine& line) {
  using linecli::Command;
  const std::size_t inputs = line.inputs.size();
  const bool keywords = !line.keywords.empty() || !line.keywordsFiles.empty();
  // Ordering, counting and the repeated or once filters are accepted only where lines are tallied:
  // in Uniq, or in another command with deduplicate set.
  const bool tallies = line.command == Command::Uniq || line.deduplicate;
  switch (line.command) {
    case Command::Uniq:
      FUZZ_CHECK(!keywords && !line.deduplicate && !line.common);
      break;
    case Command::SiftFile:
      FUZZ_CHECK(inputs >= 2 && !keywords && !line.ignoreCase && !line.trim);
      break;
    case Command::SiftWords:
      // Comparing the two empty() results with != demands exactly one source of keywords: given
      // directly or read from files, not both and not neither.
      FUZZ_CHECK(inputs == 1 && line.keywords.empty() != line.keywordsFiles.empty() &&
                 !line.common && !line.ignoreCase && !line.trim);
      break;
    case Command::Help:
    case Command::Version:
      // Help and Version skip the shared checks, so nothing is demanded of their other fields.
      return;
  }
  // Standard input can be read through only once, so at most one "-" may appear among inputs and
  // keyword files together. Uniq with no inputs counts as one use.
  std::size_t standardInputs = 0;
  for (const std::string& input : line.inputs) standardInputs += input == "-";
  for (const std::string& file : line.keywordsFiles) standardInputs += file == "-";
  if (line.command == Command::Uniq && inputs == 0) ++standardInputs;
  FUZZ_CHECK(standardInputs <= 1);
  FUZZ_CHECK(tallies || (!line.order && !line.count && !line.repeated && !line.once));
  FUZZ_CHECK(!(line.repeated && line.once));
  FUZZ_CHECK(!(line.nulSeparated && line.lineEnd));
  FUZZ_CHECK(!line.memoryLimit || *line.memoryLimit > 0);
  FUZZ_CHECK(!line.threads || (*line.threads >= 1 && *line.threads <= 1024));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only a usage error is an accepted refusal; another exception type escapes and ends the run as
  // a finding.
  try {
    CheckCall(linecli::ParseCommandLine(Arguments(data, size)));
  } catch (const linecli::UsageError&) {
  }
  return 0;
}
