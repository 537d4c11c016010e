// The line tools' runs as the command line offers them: the same run functions as the windows,
// over inputs of any size, plain or compressed. A file that does not fit the memory limit is split
// by bucket range into temporary files and handled part by part; the output is the same bytes
// either way.
#pragma once

#include <string>
#include <vector>

#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunSettings.h"

namespace lineengine {

// Uniqline's run over `input` ("-" for standard input).
void RunUniq(const std::string& input, const RunSettings& settings, LineOutput& output);

// Linesift's filter by file; with `deduplicate`, its result de-duplication too.
void RunSiftFile(const std::string& file1, const std::string& file2, bool deduplicate,
                 const RunSettings& settings, LineOutput& output);

// Linesift's filter by keywords (blank keywords are dropped first, as the window does).
void RunSiftWords(const std::string& file1, std::vector<std::string> keywords, bool deduplicate,
                  const RunSettings& settings, LineOutput& output);

}  // namespace lineengine
