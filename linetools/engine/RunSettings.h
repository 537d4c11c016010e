// What a command-line run may use: memory, threads, a folder for its temporary files, and the
// hooks through which it is stopped and watched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "linetools/engine/RunProgress.h"
#include "linetools/engine/StopFlag.h"

namespace lineengine {

// Below this no run holds its limit: the program and its threads (4 MiB) and, for each of two
// workers, a table's fixed cost and the smallest buffers (see MemoryNeededForPart).
constexpr std::uint64_t kLeastMemory = std::uint64_t{32} << 20;

struct RunSettings {
  std::uint64_t memoryLimit = std::uint64_t{1} << 30;
  int threads = 1;
  std::string temporaryFolder = ".";
  const StopFlag* stop = nullptr;
  RunProgress* progress = nullptr;
  // Forces this many parts whatever the limit: lets tests split small inputs.
  int forcedParts = 0;
  // Splits parts of more than this many bytes into pieces whatever the limit: lets tests split
  // small crowded parts.
  std::uint64_t forcedPieceBytes = 0;
  // Told of what the run does against expectations but goes on with; may be called from any
  // thread.
  std::function<void(const std::string&)> warn;

  void CheckStop() const {
    if (stop) stop->ThrowIfRaised();
  }
  void Advance(std::uint64_t units, std::uint64_t lines) const {
    if (progress) progress->Advance(units, lines);
  }
  void BeginPhase(const char* phase, std::uint64_t total) const {
    if (progress) progress->BeginPhase(phase, total);
  }
  // The blocks an input is read in: small limits read in small blocks.
  std::size_t BlockBytes() const {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(
        memoryLimit / 16, std::uint64_t{64} << 10, std::uint64_t{4} << 20));
  }
  // What the buffers of one set of part files hold together.
  std::size_t PartBufferBytes() const {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(
        memoryLimit / 8, std::uint64_t{256} << 10, std::uint64_t{64} << 20));
  }
  void Warn(const std::string& message) const {
    if (warn) warn(message);
  }
  // Warns that the text of `name` ended at a NUL byte at `offset`; `bytesAfter` counts the bytes
  // left unread from it on, where known.
  void WarnOfNul(const std::string& name, std::uint64_t offset,
                 std::optional<std::uint64_t> bytesAfter) const {
    Warn(name + ": a NUL byte at offset " + std::to_string(offset) + " ends the text; " +
         (bytesAfter ? "the " + std::to_string(*bytesAfter) + " bytes from it on were not read"
                     : "what follows it was not read"));
  }
};

// The memory a table run over `bytes` of lines may reach: the text, up to as much again for the
// distinct keys and their entries, room for the result, and the table's bucket headers. Measured
// runs stay below it.
inline std::uint64_t MemoryNeededFor(std::uint64_t bytes) {
  return bytes * 3 + (std::uint64_t{32} << 20);
}

// The same for one of `parts` parts split by bucket range, whose keys touch only their share of
// the table's 16 MiB of bucket headers. Small parts pay more for each byte and a fixed cost: the
// part's text, the table's blocks (about three times the bytes of short keys), the table's 4 MiB
// of running totals, a huge page of headers at the least and the buffers (measured on parts of 1
// to 4 MB of 24-byte keys).
inline std::uint64_t MemoryNeededForPart(std::uint64_t bytes, int parts) {
  constexpr std::uint64_t kBucketHeaders = std::uint64_t{16} << 20;
  constexpr std::uint64_t kFixed = std::uint64_t{8} << 20;
  return bytes * 5 + kBucketHeaders / static_cast<std::uint64_t>(std::max(parts, 1)) + kFixed;
}

}  // namespace lineengine
