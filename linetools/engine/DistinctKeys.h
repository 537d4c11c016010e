// The distinct keys of a command-line run, written in the big table's bucket order: in memory on
// all cores, one range of buckets a worker, or through part files by range when they do not fit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linetools/core/ResultList.h"
#include "linetools/engine/BucketParts.h"
#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/TemporaryFolder.h"

namespace lineengine {

// Uniqline's run over a regular file: the non-empty lines, each once, read in blocks and
// decompressed if need be, so its text is never held whole. False, with nothing written, when a
// compressed file's distinct keys turn out too large for the memory limit.
bool WriteDistinctLinesOfFile(const std::string& path, const RunSettings& settings,
                              LineOutput& output);

// The result de-duplication: the non-empty trimmed lines, each once. Consumes the list.
void WriteDistinctResults(linecore::ResultList& results, const RunSettings& settings,
                          LineOutput& output);

// Each part file's distinct lines, parts in order; as many parts at once as memory allows.
// Deletes each part's file once it is read.
void WriteDistinctParts(PartFiles& parts, const RunSettings& settings, LineOutput& output);

// Gathers keys of unknown number: in memory while they fit within half the memory limit, in part
// files beyond it.
class DistinctKeys {
 public:
  // `expectedBytes` (0 when unknown) chooses how many parts to split into if it comes to that.
  DistinctKeys(const RunSettings& settings, std::uint64_t expectedBytes);

  // A key holds neither CR, LF nor NUL and is not empty.
  void Add(std::string_view key) {
    if (parts_) {
      parts_->Add(key);
    } else {
      keys_.Append(key);
      held_ += key.size() + 2;
      if (held_ > spillAt_) Spill();
    }
  }
  void Write(LineOutput& output);

 private:
  void Spill();

  const RunSettings& settings_;
  std::uint64_t expectedBytes_;
  std::uint64_t spillAt_;
  std::uint64_t held_ = 0;
  linecore::ResultList keys_;
  std::optional<TemporaryFolder> folder_;
  std::unique_ptr<PartFiles> parts_;
};

// How many parts a run over `bytes` needs so that `workers` parts at once fit the memory limit;
// at least one.
int PartsFor(std::uint64_t bytes, const RunSettings& settings);

// The most bytes one of `parts` parts may hold: more are split into pieces.
std::uint64_t PieceBytes(int parts, const RunSettings& settings);

}  // namespace lineengine
