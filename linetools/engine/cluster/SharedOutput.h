// The ranks' results, in rank order, as one output. A file is written by every rank at once,
// each at its offset, through MPI-IO into a temporary file beside it, which the first rank
// renames over the target only when every rank has written its part. Standard output, or a
// descriptor named as the output, is written by the first rank with the others' results sent to
// it in rank order.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <optional>
#include <string>

#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

class SharedOutput {
 public:
  // Taken by every rank together; `path` is none for standard output. Throws JobFailed.
  SharedOutput(const Ranks& ranks, const std::optional<std::string>& path);
  // Without Commit the target stays as it was and the temporary file is gone.
  ~SharedOutput();
  SharedOutput(const SharedOutput&) = delete;
  SharedOutput& operator=(const SharedOutput&) = delete;

  // Whether the first rank can write `path` this way; the reason it cannot otherwise.
  static std::optional<std::string> Refusal(const std::optional<std::string>& path);

  // Writes this rank's result, the first `size` bytes of `fd`, after the results of the ranks
  // before it, all after what earlier calls wrote. Taken together; throws JobFailed.
  void Write(int fd, std::uint64_t size);
  // Puts the file in place. Taken together; throws JobFailed.
  void Commit();

 private:
  void WriteFile(int fd, std::uint64_t size);
  void WriteDescriptor(int fd, std::uint64_t size);
  void Abandon() noexcept;

  const Ranks& ranks_;
  std::string name_;        // as the user gave it, for messages
  std::string targetPath_;  // symbolic links followed; empty for a descriptor
  std::string tempPath_;    // on every rank
  int tempFd_ = -1;         // the first rank's, which holds the lock of a save in progress
  int descriptor_ = -1;
  std::uint64_t written_ = 0;  // by every rank, in earlier calls
};

}  // namespace linecluster
