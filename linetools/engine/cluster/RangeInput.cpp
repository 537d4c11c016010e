/*
 * Gives each rank a range [from_, to_) that begins at a line start and ends where the next rank's
 * begins, with a block reader over it. The first rank's look at the input picks OpenRange or
 * Scatter; both leave file_ open and from_, to_ and textEnd_ set, which the reads and searches
 * rest on. LineStartFrom stops at textEnd_, so that field is set before the first search. The MPI
 * calls must come in the same order on every rank, so work that can fail on one runs inside
 * Ranks::Together before the next call.
 */
#include "linetools/engine/cluster/RangeInput.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "linetools/engine/ByteSource.h"
#include "linetools/engine/InputFile.h"
#include "linetools/engine/cluster/LineShuffle.h"
#include "os/FileError.h"
#include "os/WriteAll.h"

namespace linecluster {

namespace {

// What a search for a line start or a NUL reads at a time.
constexpr std::size_t kScanBytes = std::size_t{4} << 20;
// What LineStartFrom reads at a time; a longer line takes several such reads.
constexpr std::size_t kLineStartBytes = std::size_t{64} << 10;
constexpr std::size_t kSampleBytes = 1024;

os::FileError CannotRead(const std::string& path, const std::string& cause) {
  return os::FileError("Cannot read file " + path + ": " + cause, path);
}

// A byte range of a file, read through MPI-IO.
class RangeSource : public lineengine::ByteSource {
 public:
  RangeSource(MPI_File file, std::string path, std::uint64_t from, std::uint64_t to)
      : file_(file), path_(std::move(path)), at_(from), to_(to) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    // MPI takes the count as an int, so a larger request is cut to INT_MAX and the caller has to
    // ask again. At to_ the count is 0, which ends the source.
    const auto want = static_cast<int>(std::min<std::uint64_t>({size, to_ - at_, INT_MAX}));
    if (want == 0) return 0;
    MPI_Status status;
    const int code =
        MPI_File_read_at(file_, static_cast<MPI_Offset>(at_), buffer, want, MPI_BYTE, &status);
    if (code != MPI_SUCCESS) throw CannotRead(path_, MpiCause(code));
    int got = 0;
    MPI_Get_count(&status, MPI_BYTE, &got);
    // Returning 0 before to_ would pass for the range's normal end and lose the rest of its lines.
    if (got <= 0) throw CannotRead(path_, "it became shorter while it was read");
    at_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }

 private:
  // Borrowed from the RangeInput, which closes it.
  MPI_File file_;
  std::string path_;
  std::uint64_t at_;
  std::uint64_t to_;
};

}  // namespace

RangeInput::RangeInput(const Ranks& ranks, const std::string& path, bool nulSeparated,
                       const lineengine::RunSettings& settings,
                       const lineengine::TemporaryFolder& folder)
    : path_(path), nulSeparated_(nulSeparated), settings_(settings) {
  Kind kind;
  ranks.Together([&] {
    if (ranks.First()) kind = Look();
  });
  // Kind is two 64-bit fields, sent as such; ranged left at 0 takes every rank to Scatter.
  MPI_Bcast(&kind, 2, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  if (kind.ranged != 0) {
    OpenRange(ranks, kind.size);
  } else {
    Scatter(ranks, folder);
  }
  // The whole range is counted here, before its first block is read.
  textBytes_ = to_ - from_;
  reader_ = std::make_unique<lineengine::BlockReader>(
      std::make_unique<RangeSource>(file_, path_, from_, to_),
      static_cast<std::size_t>(std::min<std::uint64_t>(settings_.BlockBytes(),
                                                       std::max<std::uint64_t>(to_ - from_, 64))),
      nulSeparated_);
}

// The file must be closed while MPI still runs, so the Ranks object has to outlive this one.
RangeInput::~RangeInput() {
  if (file_ != MPI_FILE_NULL) MPI_File_close(&file_);
  if (local_ >= 0) close(local_);
}

RangeInput::Kind RangeInput::Look() {
  if (lineengine::InputFile::IsStandardInput(path_)) return {};
  const lineengine::InputFile file(path_);
  if (!file.Regular() || file.Compressed()) return {};
  return {1, file.Size()};
}

void RangeInput::OpenRange(const Ranks& ranks, std::uint64_t size) {
  const auto rank = static_cast<std::uint64_t>(ranks.Rank());
  const auto count = static_cast<std::uint64_t>(ranks.Count());
  // Here size means that no NUL was found, so a rank without one does not lower the minimum.
  std::uint64_t firstNul = size;
  ranks.Together([&] {
    const int code =
        MPI_File_open(MPI_COMM_SELF, path_.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &file_);
    if (code != MPI_SUCCESS) {
      file_ = MPI_FILE_NULL;
      throw os::FileError("Cannot open file " + path_ + ": " + MpiCause(code), path_);
    }
    // A NUL byte ends the text, wherever it lies: each rank looks through its own range.
    if (!nulSeparated_) {
      // The last rank also takes the remainder: 10 bytes on 3 ranks give [0, 3), [3, 6) and [6,
      // 10).
      const std::uint64_t to = rank + 1 == count ? size : size / count * (rank + 1);
      if (const std::uint64_t nul = NulIn(size / count * rank, to); nul < to) firstNul = nul;
    }
  });
  // Every rank needs the same text end, since the final ranges are cut from it and not from size.
  MPI_Allreduce(&firstNul, &textEnd_, 1, MPI_UINT64_T, MPI_MIN, MPI_COMM_WORLD);
  if (ranks.First() && textEnd_ < size) settings_.WarnOfNul(path_, textEnd_, size - textEnd_);
  std::uint64_t start = 0;
  ranks.Together([&] { start = LineStartFrom(std::min(textEnd_ / count * rank, textEnd_)); });
  std::vector<std::uint64_t> starts(count);
  MPI_Allgather(&start, 1, MPI_UINT64_T, starts.data(), 1, MPI_UINT64_T, MPI_COMM_WORLD);
  // The starts never decrease, so ranges neither overlap nor leave gaps, but a long line can leave
  // one empty. With 13 bytes on 3 ranks and lines starting at 0 and 11, the searches from 0, 4 and
  // 8 give [0, 11), [11, 11) and [11, 13).
  from_ = start;
  to_ = rank + 1 == count ? textEnd_ : starts[rank + 1];
}

void RangeInput::Scatter(const Ranks& ranks, const lineengine::TemporaryFolder& folder) {
  const auto count = static_cast<std::size_t>(ranks.Count());
  const auto rank = static_cast<std::size_t>(ranks.Rank());
  localName_ = folder.NameOf("input");
  // Where each rank's range of the text starts, and where the text ends.
  std::vector<std::uint64_t> starts(count + 1, 0);
  ranks.Together([&] {
    local_ = folder.NewFile();
    if (!ranks.First()) return;
    textEnd_ = Spool();
    OpenLocal();
    for (std::size_t r = 1; r < count; ++r) starts[r] = LineStartFrom(textEnd_ / count * r);
    starts[count] = textEnd_;
  });
  MPI_Bcast(starts.data(), static_cast<int>(count + 1), MPI_UINT64_T, 0, MPI_COMM_WORLD);
  SendRanges(ranks, starts);
  ranks.Together([&] {
    if (ranks.First()) {
      // The first rank's file holds the whole text, so only to_ is cut to its range.
      to_ = starts[1];
      return;
    }
    // This rank's file holds just its own range, so from_ stays 0 and the text ends with the
    // range.
    textEnd_ = starts[rank + 1] - starts[rank];
    to_ = textEnd_;
    OpenLocal();
  });
}

// The size counts the bytes written to local_, so it is an offset in the local copy even when the
// input was compressed.
std::uint64_t RangeInput::Spool() {
  const lineengine::InputFile input(path_);
  lineengine::BlockReader reader(
      lineengine::OpenText(input.Descriptor(), input.Name(), settings_.stop),
      std::min(input.BlockSize(), settings_.BlockBytes()), nulSeparated_);
  std::uint64_t size = 0;
  for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
    if (const int error = os::WriteAll(local_, block.data(), block.size()))
      throw os::FileError::CannotWrite(localName_, error);
    size += block.size();
    settings_.CheckStop();
  }
  if (const auto nul = reader.EndingNul())
    settings_.WarnOfNul(input.Name(), *nul, input.BytesFrom(*nul));
  return size;
}

void RangeInput::SendRanges(const Ranks& ranks, const std::vector<std::uint64_t>& starts) {
  const auto count = static_cast<std::size_t>(ranks.Count());
  // Each round holds a round's bytes at the most, on the first rank as on the others.
  const std::uint64_t piece =
      std::max<std::uint64_t>(RoundBytes(settings_) / static_cast<std::uint64_t>(count), 1);
  std::uint64_t longest = 0;
  for (std::size_t r = 1; r < count; ++r) longest = std::max(longest, starts[r + 1] - starts[r]);
  std::vector<int> sizes(count, 0);
  std::vector<int> offsets(count, 0);
  std::vector<char> sending;
  std::vector<char> receiving(ranks.First() ? 0 : static_cast<std::size_t>(piece));
  // Every rank works out the same rounds from the same starts, so each MPI_Scatterv is met by all.
  // With pieces of 4 bytes, ranges of 10 and 3 bytes take three rounds: 4 and 3, 4 and 0, 2 and 0.
  for (std::uint64_t done = 0; done < longest; done += piece) {
    int total = 0;
    for (std::size_t r = 1; r < count; ++r) {
      const std::uint64_t from = std::min(starts[r] + done, starts[r + 1]);
      sizes[r] = static_cast<int>(std::min(piece, starts[r + 1] - from));
      offsets[r] = total;
      total += sizes[r];
    }
    // A failed read must be known on every rank before the scatter, or the others would wait in
    // it.
    ranks.Together([&] {
      if (!ranks.First()) return;
      sending.resize(static_cast<std::size_t>(total));
      for (std::size_t r = 1; r < count; ++r)
        ReadAt(starts[r] + done, sending.data() + offsets[r], static_cast<std::size_t>(sizes[r]));
      settings_.CheckStop();
    });
    const int mine = sizes[static_cast<std::size_t>(ranks.Rank())];
    MPI_Scatterv(sending.data(), sizes.data(), offsets.data(), MPI_BYTE, receiving.data(), mine,
                 MPI_BYTE, 0, MPI_COMM_WORLD);
    ranks.Together([&] {
      if (ranks.First()) return;
      if (const int error = os::WriteAll(local_, receiving.data(), static_cast<std::size_t>(mine)))
        throw os::FileError::CannotWrite(localName_, error);
    });
  }
}

void RangeInput::OpenLocal() {
  // MPI_File_open takes a path; this one opens the file behind the descriptor anew, even if it no
  // longer has a name.
  const std::string path = "/proc/self/fd/" + std::to_string(local_);
  const int code =
      MPI_File_open(MPI_COMM_SELF, path.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &file_);
  if (code != MPI_SUCCESS) {
    file_ = MPI_FILE_NULL;
    throw os::FileError("Cannot open file " + localName_ + ": " + MpiCause(code), localName_);
  }
}

std::string_view RangeInput::NextBlock() {
  return reader_->Next();
}

void RangeInput::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const {
  RangeSource source(file_, path_, offset, offset + size);
  // Read may give less than asked for, but throws rather than give 0 within the range, so the loop
  // ends.
  for (std::size_t got = 0; got < size;) got += source.Read(buffer + got, size - got);
}

std::uint64_t RangeInput::NulIn(std::uint64_t from, std::uint64_t to) const {
  std::vector<char> buffer(std::min<std::uint64_t>(kScanBytes, to - from));
  for (std::uint64_t at = from; at < to;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
    ReadAt(at, buffer.data(), size);
    if (const void* nul = std::memchr(buffer.data(), '\0', size))
      return at + static_cast<std::uint64_t>(static_cast<const char*>(nul) - buffer.data());
    at += size;
    settings_.CheckStop();
  }
  return to;
}

std::uint64_t RangeInput::LineStartFrom(std::uint64_t offset) const {
  if (offset == 0 || offset >= textEnd_) return std::min(offset, textEnd_);
  // Whether a line starts at p is told by the byte before it and, after a CR, the byte at p.
  std::vector<char> buffer(kLineStartBytes);
  // One byte back, so that an offset where a line starts is returned itself: in "ab\ncd\n" offset
  // 3 sees the LF at 2 and gives 3, while offset 4 gives 6.
  std::uint64_t at = offset - 1;
  while (true) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), textEnd_ - at));
    ReadAt(at, buffer.data(), size);
    std::size_t i = 0;
    for (; i < size; ++i) {
      const std::uint64_t after = at + i + 1;
      const char c = buffer[i];
      if (nulSeparated_ ? c == '\0' : c == '\n') return after;
      if (nulSeparated_ || c != '\r') continue;
      // A CR that is the text's last byte ends its line without a look at what follows.
      if (after == textEnd_) return after;
      if (i + 1 == size) break;  // the next read tells whether LF follows
      if (buffer[i + 1] != '\n') return after;
    }
    if (at + size >= textEnd_) return textEnd_;
    // After a CR at the buffer's end the next read starts at that CR, to see it and its follower
    // together. At least 2 bytes were read in that case, so the search still advances.
    at += i < size ? i : size;
    settings_.CheckStop();
  }
}

std::vector<std::string> RangeInput::Sample(int count) const {
  std::vector<std::string> samples;
  if (from_ == to_) return samples;
  char buffer[kSampleBytes];
  for (int k = 0; k < count; ++k) {
    // The first step gives from_ itself. Steps that fall in one long line give the same start, so
    // a line can be sampled more than once.
    const std::uint64_t start = LineStartFrom(
        from_ + (to_ - from_) * static_cast<std::uint64_t>(k) / static_cast<std::uint64_t>(count));
    // Later steps start no earlier, so they would lie past the range too.
    if (start >= to_) break;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kSampleBytes, to_ - start));
    ReadAt(start, buffer, size);
    std::string_view line(buffer, size);
    // Without a separator in the buffer the search gives npos, and the sample keeps all the bytes
    // read.
    line = line.substr(0, nulSeparated_ ? line.find('\0') : line.find_first_of("\r\n"));
    samples.emplace_back(line);
  }
  return samples;
}

}  // namespace linecluster
