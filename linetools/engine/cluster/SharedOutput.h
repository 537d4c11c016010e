// The ranks' results, in rank order, as one output, put in place as one process puts its output
// (os/ReplacingFile.h):
// - A regular file is written by every rank at once, each at its offset, through MPI-IO into a
//   temporary file beside it, which the first rank renames over the target only when every rank
//   has written its part.
// - A writable file in a folder the user cannot write is written in place the same way, from
//   the ranks' results kept on their own storage until Commit, and truncated first: not atomic.
// - Standard output, a descriptor named as the output, a device or a pipe is written by the first
//   rank, with the others' results sent to it in rank order.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linetools/engine/cluster/Ranks.h"
#include "os/ReplacingFile.h"

namespace linecluster {

class SharedOutput {
 public:
  // Taken by every rank together; `path` is none for standard output. Throws JobFailed.
  SharedOutput(const Ranks& ranks, const std::optional<std::string>& path);
  // Without Commit the target stays as it was, unless it is written as it goes, and the
  // temporary file is gone.
  ~SharedOutput();
  SharedOutput(const SharedOutput&) = delete;
  SharedOutput& operator=(const SharedOutput&) = delete;

  // The target is written in place at Commit, not replaced atomically: its folder is locked.
  bool InPlace() const { return way_ == Way::kInPlace; }
  // Writes this rank's result, the first `size` bytes of `fd`, after the results of the ranks
  // before it, all after what earlier calls wrote; `fd` stays open until Commit. Taken together;
  // throws JobFailed.
  void Write(int fd, std::uint64_t size);
  // Puts the file in place. Taken together; throws JobFailed.
  void Commit();

 private:
  enum class Way { kReplaced, kInPlace, kGathered };
  struct Piece {
    int fd;
    std::uint64_t size;
  };

  void Choose(const std::optional<std::string>& path);
  void WriteAt(const std::string& path, int sizeFd, Piece piece);
  void Gather(Piece piece);
  void CommitInPlace();
  void Abandon() noexcept;

  const Ranks& ranks_;
  std::string name_;  // as the user gave it, for messages
  Way way_ = Way::kReplaced;
  std::string writtenPath_;  // on every rank: the temporary file, or the target written in place
  std::string targetPath_;   // the first rank's: the file replaced, symbolic links followed
  // The first rank's: the temporary file, which holds the lock of a save in progress, or the
  // target written in place.
  int fileFd_ = -1;
  std::optional<os::ReplacingFile> gathered_;  // the first rank's, none for standard output
  std::vector<Piece> inPlace_;                 // written at Commit
  std::uint64_t written_ = 0;                  // by every rank, in earlier calls
};

}  // namespace linecluster
