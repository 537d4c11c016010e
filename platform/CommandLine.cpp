// Help, version and the files named on a window program's command line.
#include "platform/CommandLine.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Answers a command line in two passes: AnswerInfoOptions scans the raw argv for help or version,
// and FilesToOpen turns the rest into absolute paths. Both take options only before "--". An empty
// result means "carry on" from the first but "wrong usage, already reported" from the second.
void PrintHelp(const ProgramUsage& usage) {
  std::printf(
      "Usage: %s %s\n%s\n\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n",
      usage.name, usage.synopsis, usage.description);
}

// A lone "-" has size 1, so it counts as a file name.
bool IsOption(const QString& argument) {
  return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}

}  // namespace

std::optional<int> AnswerInfoOptions(int argc, char** argv, const ProgramUsage& usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp(usage);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", usage.name, usage.version);
      return 0;
    }
  }
  return std::nullopt;
}

std::optional<QStringList> FilesToOpen(const QStringList& arguments, const ProgramUsage& usage) {
  QStringList files;
  bool optionsEnded = false;
  // mid(1) skips the program's name. Once optionsEnded is set, "-x" and even a second "--" are
  // taken as file names.
  for (const QString& argument : arguments.mid(1)) {
    if (!optionsEnded && argument == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && IsOption(argument)) {
      std::fprintf(stderr, "%s: unknown option %s\nTry '%s --help'.\n", usage.name,
                   qPrintable(argument), usage.name);
      return std::nullopt;
    }
    files << QFileInfo(argument).absoluteFilePath();
  }
  if (files.size() > usage.maxFiles) {
    std::fprintf(stderr, "%s: too many files (at most %d)\nTry '%s --help'.\n", usage.name,
                 usage.maxFiles, usage.name);
    return std::nullopt;
  }
  return files;
}

}  // namespace platform
