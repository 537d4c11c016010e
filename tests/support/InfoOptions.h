// A window program's --help and --version, run as a user would from a terminal: answered on
// standard output without a display, and wrong usage refused with status 2.
#pragma once

#include <QString>

namespace testsupport {

// Rows of arguments and the exit status and output expected of program `name`.
void AddInfoOptionRows(const QString& name, const QString& synopsis, const QString& version,
                       int maxFiles);

// Runs the program at `path` with the row's arguments and checks what it printed.
void CheckInfoOption(const QString& path);

}  // namespace testsupport
