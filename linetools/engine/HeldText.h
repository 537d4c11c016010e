// A regular file's text read in place by all workers at once: where it ends, and where each
// worker's share of its lines begins.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "linetools/engine/InputFile.h"
#include "linetools/engine/RunSettings.h"

namespace lineengine {

// Where the text of a mapped file ends: at its end, or at its first NUL byte, which the workers
// look for in their shares at once; warns through `settings` of such a NUL.
std::size_t TextSize(const InputFile& input, std::string_view file, int workers,
                     const RunSettings& settings);

// Where each worker's lines begin, `workers` + 1 offsets from 0 to the text's size: just after a
// line feed, which ends a line whatever came before it, so that the workers split the text as
// one reader would.
std::vector<std::size_t> LineCuts(std::string_view text, int workers);

}  // namespace lineengine
