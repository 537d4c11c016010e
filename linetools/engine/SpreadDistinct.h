// linetool's uniq over a file, plain or compressed, of short keys spread over the big table's
// buckets, holding only the distinct keys: the workers take the file's blocks in turn and add each
// block's lines, grouped by range of buckets, to one small set a range, which stays in the cache
// while they are added; each range is put in the table's order, (bucket, bytes), only as it is
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "linetools/engine/InputFile.h"
#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunSettings.h"

namespace lineengine {

// The memory a run over `bytes` of a file of about `lines` lines reaches at most.
std::uint64_t MemoryNeededSpread(std::uint64_t bytes, std::uint64_t lines);

// The non-empty lines of a regular file, each once, in the table's order, read on `workers`
// workers in blocks of about `blockBytes`: a plain file up to the size it had when opened, a
// compressed one decompressed block by block. The same bytes as a table run. False, with nothing
// written, when a compressed file's distinct keys turn out too large for the memory limit.
bool WriteDistinctLinesSpread(const InputFile& input, int workers, std::size_t blockBytes,
                              const RunSettings& settings, LineOutput& output);

}  // namespace lineengine
