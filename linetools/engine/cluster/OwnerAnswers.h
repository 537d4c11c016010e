// The owner's side of the runs its readers write: for each line of the kept stream it received,
// whether the line is kept and with -c how often its key occurs. A share that fits the memory
// limit is tallied whole; a larger one goes through part files by key, as one process's runs do,
// and the kept lines of the parts are merged back into the order the lines came in.
#pragma once

#include <cstddef>
#include <memory>

#include "linetools/engine/BucketParts.h"
#include "linetools/engine/RunRequest.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/cluster/LineShuffle.h"

namespace linecluster {

// An answer's bytes: 1 when the line is kept, else 0, then with -c its key's count in 8 bytes.
std::size_t AnswerBytes(const lineengine::RunRequest& request);

// Whether `input` is one of the lines that are kept or left out rather than sifted by.
bool InKeptStream(const lineengine::RunRequest& request, std::size_t input);

// The answers about each sender's lines, file r for rank r, in the order it sent them, each file
// read from its start. Adds the lines read and the distinct keys to `counts`. Throws FileError.
std::unique_ptr<lineengine::PartFiles> AnswersFor(const lineengine::RunRequest& request,
                                                  const Shares& shares,
                                                  const lineengine::RunSettings& settings,
                                                  const lineengine::TemporaryFolder& folder,
                                                  lineengine::RunCounts& counts);

}  // namespace linecluster
