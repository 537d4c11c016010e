// linetool's runs on the ranks of an MPI job, writing the same bytes as one process: each rank
// reads its byte range of the inputs, lines go to the rank that owns their key's range of the
// result's order, each rank runs the engine over its share, and the shares' results are written
// in rank order into one output. Where the input's order rules, the owners answer for each line
// instead and each rank writes its own lines, as LineAnswers.h states; where the order written
// is not the order of the keys the owners were chosen by, the owners' results go round again, as
// ShownRanges.h states.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "linetools/engine/RunRequest.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

enum class RanksEnd { Done, Failed };

// Taken by every rank; starts and ends MPI. A failure is reported by the rank it happened on.
// `report` is called on the first rank only, with the counts summed over the ranks; with
// `showFigures`, the first rank then writes what each rank read, sent and received to standard
// error.
RanksEnd RunOnRanks(const lineengine::RunRequest& request, const std::optional<std::string>& output,
                    const lineengine::RunSettings& settings,
                    const std::function<void(const lineengine::RunCounts&)>& report,
                    bool showFigures);

}  // namespace linecluster
