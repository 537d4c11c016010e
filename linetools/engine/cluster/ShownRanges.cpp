/*
 * Shares lines out between the ranks by the bytes written and merges what arrives. The constructor
 * does the part the ranks take together: samples of their pieces give the splitters, then rounds
 * of exchange carry each line to its owner, which appends it to the file in runs_ kept for the
 * sending rank. A piece is read in order and each round is appended after the last, so each of
 * these files stays ascending. Write relies on that: it keeps one head line per file and writes
 * the smallest until all files are used up.
 */
#include "linetools/engine/cluster/ShownRanges.h"

#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <queue>
#include <stdexcept>
#include <string>
#include <string_view>

#include "linetools/engine/cluster/KeyOwners.h"
#include "os/FileError.h"
#include "os/WriteAll.h"

namespace linecluster {

namespace {

constexpr std::size_t kBlock = std::size_t{256} << 10;
// Lines each rank takes from its piece to choose the splitters from, and the bytes it reads at
// each; a sample cut short splits as well as a whole line.
constexpr int kSamples = 256;
constexpr std::size_t kSampleBytes = 4096;
// MPI counts bytes in int.
constexpr std::size_t kLongestLine = std::size_t{1} << 30;

// The lines of a file, each followed by `end`, read in blocks.
class EndedLines {
 public:
  // Keeps a view of `end` and a reference to `name`, so both must outlive the reader.
  EndedLines(int fd, std::string_view end, const std::string& name)
      : fd_(fd), end_(end), name_(name) {}

  // The next line without its end, valid until the next call; false once they are over.
  bool Next(std::string_view& line) {
    while (true) {
      const std::size_t found = buffer_.find(end_, std::max(at_, searched_));
      if (found != std::string::npos) {
        line = std::string_view(buffer_).substr(at_, found - at_);
        at_ = found + end_.size();
        searched_ = at_;
        return true;
      }
      if (ended_) return false;
      // Dropping the lines already returned moves the buffer's bytes, which is what ends the life
      // of the last line's view.
      buffer_.erase(0, at_);
      at_ = 0;
      // A line end may be split between two blocks, so the search resumes just far enough back to
      // catch it: with 10 bytes held and an end of 2, it starts again at byte 9. The rest of a
      // long line is not searched twice.
      searched_ = buffer_.size() >= end_.size() ? buffer_.size() - end_.size() + 1 : 0;
      const std::size_t held = buffer_.size();
      buffer_.resize(held + kBlock);
      ssize_t got;
      do {
        got = pread(fd_, buffer_.data() + held, kBlock, offset_);
      } while (got < 0 && errno == EINTR);
      if (got < 0) throw os::FileError::CannotRead(name_, errno);
      buffer_.resize(held + static_cast<std::size_t>(got));
      offset_ += got;
      ended_ = got == 0;
    }
  }

 private:
  int fd_;
  std::string_view end_;
  const std::string& name_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::size_t searched_ = 0;
  off_t offset_ = 0;
  bool ended_ = false;
};

std::string_view ShownOf(std::string_view line, bool counted) {
  // Only the first tab is cut at, so "3\ta\tb" gives "a\tb". Without a tab, find gives npos, which
  // wraps to 0 when 1 is added, and the whole text is kept.
  return counted ? line.substr(line.find('\t') + 1) : line;
}

// Lines at even steps through the piece, cut at kSampleBytes.
std::vector<std::string> Samples(int piece, const lineengine::RunRequest& request,
                                 const std::string& name) {
  const off_t size = lseek(piece, 0, SEEK_END);
  if (size < 0) throw os::FileError::CannotRead(name, errno);
  const std::string_view end = request.lineEnd;
  std::vector<std::string> samples;
  std::string chunk(kSampleBytes, '\0');
  for (int s = 0; s < kSamples; ++s) {
    // In a piece shorter than kSamples bytes many steps fall on 0 and repeat the first line; an
    // empty piece gives no samples.
    const off_t at = size * s / kSamples;
    const ssize_t got = pread(piece, chunk.data(), chunk.size(), at);
    if (got < 0) throw os::FileError::CannotRead(name, errno);
    std::string_view text(chunk.data(), static_cast<std::size_t>(got));
    // The line after the one the step falls in; the first line at the start of the piece.
    if (at > 0) {
      const std::size_t after = text.find(end);
      if (after == std::string_view::npos) continue;
      text.remove_prefix(after + end.size());
    }
    const std::string_view line = text.substr(0, text.find(end));
    if (!line.empty()) samples.emplace_back(ShownOf(line, request.count));
  }
  return samples;
}

}  // namespace

ShownRanges::ShownRanges(const Ranks& ranks, int piece, const lineengine::RunRequest& request,
                         const lineengine::RunSettings& settings,
                         const lineengine::TemporaryFolder& folder, ShuffleFigures& figures)
    : request_(request), name_(folder.NameOf("sorted range")) {
  try {
    Share(ranks, piece, settings, folder, figures);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the files opened so far are
    // closed here.
    for (const int run : runs_) close(run);
    throw;
  }
}

void ShownRanges::Share(const Ranks& ranks, int piece, const lineengine::RunSettings& settings,
                        const lineengine::TemporaryFolder& folder, ShuffleFigures& figures) {
  std::vector<std::string> samples;
  ranks.Together([&] {
    samples = Samples(piece, request_, name_);
    for (int r = 0; r < ranks.Count(); ++r) runs_.push_back(folder.NewFile());
  });
  const KeyOwners owners = KeyOwners::BySplitters(SplittersOf(ranks, samples));
  const std::uint64_t destinationBytes =
      std::max<std::uint64_t>(RoundBytes(settings) / static_cast<std::uint64_t>(ranks.Count()), 1);
  const std::string_view end = request_.lineEnd;
  EndedLines lines(piece, end, name_);
  // A line already read that did not fit the last round. It views the reader's buffer, so no
  // further line may be read until it has been sent.
  std::optional<std::string_view> pending;
  int pendingOwner = 0;
  while (true) {
    std::vector<std::string> out(static_cast<std::size_t>(ranks.Count()));
    bool more = false;
    ranks.Together([&] {
      settings.CheckStop();
      while (true) {
        if (!pending) {
          std::string_view line;
          if (!lines.Next(line)) return;
          if (line.size() >= kLongestLine)
            throw std::runtime_error("a line of 1 GiB or more cannot be sent to another rank");
          pending = line;
          pendingOwner = owners.OwnerOf(ShownOf(line, request_.count));
        }
        std::string& to = out[static_cast<std::size_t>(pendingOwner)];
        // With a limit of 100 bytes and 90 waiting, a line of 10 and its end of 1 must wait. An
        // empty buffer takes a line of any length, so a line over the limit still goes out. Ending
        // the round here, not passing over the line, keeps each destination's lines in order.
        if (!to.empty() && to.size() + pending->size() + end.size() > destinationBytes) {
          // Sent in the next round; its view holds until the next line is read.
          more = true;
          return;
        }
        to.append(*pending).append(end);
        pending.reset();
      }
    });
    std::vector<std::size_t> counts;
    const std::string received = ExchangeRound(ranks, out, counts, figures);
    ranks.Together([&] {
      std::size_t at = 0;
      for (std::size_t r = 0; r < runs_.size(); ++r) {
        // The received bytes lie in rank order, counts[r] of them from rank r.
        if (const int error = os::WriteAll(runs_[r], received.data() + at, counts[r]))
          throw os::FileError::CannotWrite(name_, error);
        at += counts[r];
      }
    });
    // A rank whose lines are over still joins each round with empty buffers, as others may have
    // lines to send it.
    if (!ranks.Any(more)) break;
  }
}

ShownRanges::~ShownRanges() {
  for (const int run : runs_) close(run);
}

void ShownRanges::Write(lineengine::LineOutput& output) const {
  struct Head {
    std::string_view line;
    std::string_view shown;
    std::size_t run;
  };
  // The queue puts the largest element on top, so the comparison is reversed to bring up the
  // smallest.
  const auto after = [](const Head& a, const Head& b) { return a.shown > b.shown; };
  std::priority_queue<Head, std::vector<Head>, decltype(after)> heads(after);
  std::vector<EndedLines> readers;
  readers.reserve(runs_.size());
  for (const int run : runs_) readers.emplace_back(run, request_.lineEnd, name_);
  const auto take = [&](std::size_t run) {
    std::string_view line;
    if (readers[run].Next(line)) heads.push({line, ShownOf(line, request_.count), run});
  };
  for (std::size_t run = 0; run < readers.size(); ++run) take(run);
  // Each rank's run holds other keys, so no two heads are equal.
  while (!heads.empty()) {
    const Head head = heads.top();
    heads.pop();
    output.WriteLine(head.line);
    // Only after the line is written, as reading the next one from the same run invalidates its
    // bytes.
    take(head.run);
  }
}

}  // namespace linecluster
