// One input as the ranks read it: a regular uncompressed file in byte ranges, one a rank, each
// read through MPI-IO and starting where a line starts, so that a line crossing a range's start
// belongs to the rank before. Anything else (standard input, a pipe, a compressed file) is read by
// the first rank into a local file, whose ranges it sends to the other ranks in rounds; each rank
// then reads its range from its local copy the same way.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linetools/engine/BlockReader.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/cluster/Ranks.h"

namespace linecluster {

class RangeInput {
 public:
  // Taken by every rank together; throws JobFailed when the input cannot be opened on a rank.
  RangeInput(const Ranks& ranks, const std::string& path, bool nulSeparated,
             const lineengine::RunSettings& settings, const lineengine::TemporaryFolder& folder);
  ~RangeInput();
  RangeInput(const RangeInput&) = delete;
  RangeInput& operator=(const RangeInput&) = delete;

  // The next block of this rank's lines, as BlockReader::Next gives them; empty once they are
  // over. Throws FileError.
  std::string_view NextBlock();
  // The bytes of text read by this rank so far.
  std::uint64_t TextBytes() const { return textBytes_; }
  // Up to `count` of this rank's lines, cut to their first KiB, taken at even steps through its
  // range.
  std::vector<std::string> Sample(int count) const;

 private:
  // Rank 0's look at the input: a file to split by ranges, and its size.
  struct Kind {
    std::uint64_t ranged = 0;
    std::uint64_t size = 0;
  };
  Kind Look();
  void OpenRange(const Ranks& ranks, std::uint64_t size);
  // The first rank's text of the input in `local_`, and the ranges of it sent out.
  void Scatter(const Ranks& ranks, const lineengine::TemporaryFolder& folder);
  // Returns the size of the text.
  std::uint64_t Spool();
  void SendRanges(const Ranks& ranks, const std::vector<std::uint64_t>& starts);
  // Opens `local_` for MPI-IO.
  void OpenLocal();
  // The first byte at or after `offset` where a line starts, or the text's end.
  std::uint64_t LineStartFrom(std::uint64_t offset) const;
  // Reads `size` bytes at `offset`, all of which lie within the file; throws FileError.
  void ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const;
  // The first NUL byte in [from, to), or `to`.
  std::uint64_t NulIn(std::uint64_t from, std::uint64_t to) const;

  std::string path_;
  bool nulSeparated_;
  const lineengine::RunSettings& settings_;
  MPI_File file_ = MPI_FILE_NULL;
  int local_ = -1;  // the text or this rank's range of it, when the input is not ranged
  std::string localName_;
  std::uint64_t textEnd_ = 0;
  std::uint64_t from_ = 0;
  std::uint64_t to_ = 0;
  std::unique_ptr<lineengine::BlockReader> reader_;
  std::uint64_t textBytes_ = 0;
};

}  // namespace linecluster
