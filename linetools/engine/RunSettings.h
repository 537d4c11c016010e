// What a command-line run may use: memory, threads, a folder for its temporary files, and the
// hooks through which it is stopped and watched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "linetools/engine/RunProgress.h"
#include "linetools/engine/StopFlag.h"

namespace lineengine {

struct RunSettings {
  std::uint64_t memoryLimit = std::uint64_t{1} << 30;
  int threads = 1;
  std::string temporaryFolder = ".";
  const StopFlag* stop = nullptr;
  RunProgress* progress = nullptr;
  // Forces this many parts whatever the limit: lets tests split small inputs.
  int forcedParts = 0;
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

}  // namespace lineengine
