// Runs with every choice of RunRequest: the three commands over several inputs, plain or
// compressed, in memory on all cores or through part files by bucket range when the inputs do
// not fit, with the same bytes either way.
#pragma once

#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunRequest.h"
#include "linetools/engine/RunSettings.h"

namespace lineengine {

// Writes the result to `output` and, when `removed` is given, the lines left out (each as it was
// read, in the input's order) to `removed`.
RunCounts RunRequested(const RunRequest& request, const RunSettings& settings, LineOutput& output,
                       LineOutput* removed);

}  // namespace lineengine
