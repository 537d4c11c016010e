// A window program's command line: --help and --version answered on standard output before any
// window (or display) is needed, and the files to open, each as if chosen in the open dialog.
#pragma once

#include <QStringList>

#include <optional>

namespace platform {

struct ProgramUsage {
  const char* name;         // "uniqline"
  const char* version;      // "1.0.0.0"
  const char* synopsis;     // the arguments after the name: "[FILE]"
  const char* description;  // one or two lines
  int maxFiles;
};

// When the arguments ask for help or the version, prints it and returns the exit status (0);
// nothing otherwise. Reads argv as given, before Qt takes its own options out.
std::optional<int> AnswerInfoOptions(int argc, char** argv, const ProgramUsage& usage);

// The files the remaining arguments name, as absolute paths ("--" ends the options). An unknown
// option or more files than the program takes is wrong usage: reported on standard error, and
// nothing is returned (the program then ends with status 2).
std::optional<QStringList> FilesToOpen(const QStringList& arguments, const ProgramUsage& usage);

}  // namespace platform
