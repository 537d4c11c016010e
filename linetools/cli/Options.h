// linetool's options, one row each: the parser, the help text and the check of the manual page
// all read this one table.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace linecli {

struct CommandLine;

// The commands an option belongs to, as bits.
enum CommandBits : unsigned {
  kUniqBit = 1,
  kSiftFileBit = 2,
  kSiftWordsBit = 4,
  kSiftBits = kSiftFileBit | kSiftWordsBit,
  kEveryCommand = kUniqBit | kSiftBits,
};

struct Option {
  std::string_view name;       // the long name, without its "--"
  char shortName;              // 0 when there is none
  std::string_view valueName;  // empty when the option takes no value
  // The value may be left out, and given only as --name=value: shown as --name[=value].
  bool valueOptional;
  // One line of help, or several separated by '\n'; the help column lines them up.
  std::string_view help;
  unsigned commands;
  // Records the option in `line`; `value` is empty for an option without one. Throws
  // UsageError for a value it cannot take.
  void (*apply)(CommandLine& line, const std::string& value);
};

std::span<const Option> Options();
// The row of "--name" or "-n" as typed; null when there is none.
const Option* FindOption(std::string_view typed);
// The options part of the help, every row in table order.
std::string OptionsHelp();
// "sift-file and sift-words", for messages.
std::string CommandsNamed(unsigned commands);

}  // namespace linecli
