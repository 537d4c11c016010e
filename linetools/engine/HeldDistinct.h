// Uniqline's run over a plain file held whole, for keys that crowd a few of the big table's
// buckets: the lines are told apart by a hash of all their bytes, and only the distinct ones are
// put in the table's order, (bucket, bytes), by a sort that skips the bytes a bucket's keys share.
// A table sorts each crowded bucket as its keys arrive, which costs far more per key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linetools/engine/InputFile.h"
#include "linetools/engine/KeyRanges.h"
#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunSettings.h"

namespace lineengine {

// Whether a held run beats the table on keys like the sampled lines: keys that crowd a few of the
// big table's buckets, or long keys, which the table copies and compares at a cost that grows
// with their length while the held run reads each once to hash it.
bool HeldRunSuits(const std::vector<std::string>& samples);

// About how many lines, a few more rather than fewer, `bytes` of a file hold when its lines are
// as long as the sampled ones.
std::uint64_t ExpectedLines(std::uint64_t bytes, const std::vector<std::string>& samples);

// The memory a run over `bytes` of a file of about `lines` lines reaches.
std::uint64_t MemoryNeededHeld(std::uint64_t bytes, std::uint64_t lines);

// The non-empty lines of a regular, uncompressed file, each once, in the table's order; `ranges`
// divides the keys between `workers` workers. The same bytes as a table run writes.
void WriteDistinctLinesHeld(const InputFile& input, const KeyRanges& ranges, int workers,
                            std::uint64_t expectedLines, const RunSettings& settings,
                            LineOutput& output);

}  // namespace lineengine
