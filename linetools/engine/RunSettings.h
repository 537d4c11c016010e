// What a command-line run may use: memory, threads, a folder for its temporary files, and the
// hooks through which it is stopped and watched.
#pragma once

#include <cstddef>
#include <cstdint>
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

  void CheckStop() const {
    if (stop) stop->ThrowIfRaised();
  }
  void Advance(std::uint64_t units, std::uint64_t lines) const {
    if (progress) progress->Advance(units, lines);
  }
  void BeginPhase(const char* phase, std::uint64_t total) const {
    if (progress) progress->BeginPhase(phase, total);
  }
};

// The memory a table run over `bytes` of lines may reach: the text, up to as much again for the
// distinct keys and their entries, room for the result, and the table's bucket headers. Measured
// runs stay below it.
inline std::uint64_t MemoryNeededFor(std::uint64_t bytes) {
  return bytes * 3 + (std::uint64_t{32} << 20);
}

}  // namespace lineengine
