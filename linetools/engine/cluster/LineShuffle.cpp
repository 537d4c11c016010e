/*
 * Spreads the lines of the inputs over the ranks by key and gathers what each rank receives in
 * local files. ShuffleInputs opens this rank's range of each input, settles the owners, from
 * samples when the order is sorted, and runs one InputShuffle after another. Each of these cuts
 * its range into lines with a LineCursor, fills a buffer for each rank, swaps the buffers in
 * ExchangeRound and joins the senders' files at the end. The ranks must make the same collective
 * calls in the same order, so a rank out of lines still takes part in the rounds until all are
 * done.
 */
#include "linetools/engine/cluster/LineShuffle.h"

#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "linetools/core/LineList.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/KeyTally.h"
#include "linetools/engine/cluster/KeyOwners.h"
#include "linetools/engine/cluster/RangeInput.h"
#include "os/FileError.h"
#include "os/WriteAll.h"

namespace linecluster {

namespace {

// MPI counts bytes in int: a round's bytes for all ranks together must stay below 2 GiB.
constexpr std::uint64_t kLongestLine = std::uint64_t{1} << 30;
constexpr std::uint64_t kMostRoundBytes = std::uint64_t{512} << 20;
// Lines each rank takes from each input to choose the sorted order's splitters from.
constexpr int kSamplesPerInput = 256;

// This rank's lines of one input, one after another.
class LineCursor {
 public:
  LineCursor(RangeInput& input, bool nulSeparated) : input_(input), nulSeparated_(nulSeparated) {}
  // The bytes of the blocks taken so far.
  std::uint64_t Bytes() const { return bytes_; }
  // The next line, valid until the next call; false once they are over.
  bool Next(std::string_view& line) {
    // The current block is used up before the next is taken, as that ends the life of the line
    // views. At the start there is no block, so both helpers report false and the first one is
    // fetched.
    while (true) {
      if (nulSeparated_ ? NextNulLine(line) : NextBrokenLine(line)) return true;
      block_ = input_.NextBlock();
      if (block_.empty()) return false;
      // Whole blocks are counted when taken, so this runs ahead of the lines handed out.
      bytes_ += block_.size();
      if (!nulSeparated_)
        lines_ = linecore::LineList::Iterator(block_.data(), block_.data() + block_.size());
    }
  }

 private:
  bool NextBrokenLine(std::string_view& line) {
    // A default iterator marks the end of a block's lines, and also the state before the first
    // block.
    if (lines_ == linecore::LineList::Iterator()) return false;
    line = *lines_;
    ++lines_;
    return true;
  }
  bool NextNulLine(std::string_view& line) {
    if (block_.empty()) return false;
    // A last line without a NUL still counts, while a NUL at the end starts no further line: "a",
    // NUL, NUL, "b", NUL gives "a", an empty line and "b".
    const std::size_t end = block_.find('\0');
    line = block_.substr(0, end);
    block_ = end == std::string_view::npos ? std::string_view() : block_.substr(end + 1);
    return true;
  }

  RangeInput& input_;
  bool nulSeparated_;
  std::string_view block_;
  linecore::LineList::Iterator lines_;
  std::uint64_t bytes_ = 0;
};

void AppendTo(int fd, const std::string& name, const char* data, std::size_t size) {
  if (const int error = os::WriteAll(fd, data, size)) throw os::FileError::CannotWrite(name, error);
}

// The pieces one after another in a new file.
int Joined(const std::vector<int>& pieces, const lineengine::TemporaryFolder& folder,
           const std::string& name) {
  // The pieces' own file positions stand at their ends after the writing, so each is read through
  // an explicit offset from 0. The joined file uses its own position, which moves on with each
  // copy and so places the pieces end to end.
  const int joined = folder.NewFile();
  for (const int piece : pieces) {
    loff_t from = 0;
    while (true) {
      const ssize_t copied =
          copy_file_range(piece, &from, joined, nullptr, std::size_t{1} << 30, 0);
      if (copied < 0 && errno == EINTR) continue;
      if (copied < 0) {
        const int error = errno;
        // Nobody else knows the new descriptor yet, so it has to be closed before throwing.
        close(joined);
        throw os::FileError::CannotWrite(name, error);
      }
      if (copied == 0) break;
    }
  }
  return joined;
}

// Shuffles one input and is run once. It owns the senders' files throughout, and the file of own
// lines until Run hands it to the caller.
class InputShuffle {
 public:
  InputShuffle(const Ranks& ranks, RangeInput& input, const lineengine::RunRequest& request,
               const KeyOwners* owners, const lineengine::RunSettings& settings,
               const lineengine::TemporaryFolder& folder, bool keepsOwn, ShuffleFigures& figures,
               JobProgress& progress)
      : ranks_(ranks),
        request_(request),
        owners_(owners),
        settings_(settings),
        folder_(folder),
        figures_(figures),
        progress_(progress),
        keepsOwn_(keepsOwn),
        name_(folder.NameOf("share")),
        input_(input),
        lines_(input_, request.nulSeparated),
        shaper_(request),
        destinationBytes_(std::max<std::uint64_t>(
            RoundBytes(settings) / static_cast<std::uint64_t>(ranks.Count()), 1)) {}

  ~InputShuffle() {
    for (const int piece : pieces_) close(piece);
    if (share_.ownFd >= 0) close(share_.ownFd);
  }

  // The share of this input that this rank holds once every rank has sent its lines.
  InputShare Run() {
    ranks_.Together([&] {
      for (int r = 0; r < ranks_.Count(); ++r) pieces_.push_back(folder_.NewFile());
      if (keepsOwn_) share_.ownFd = folder_.NewFile();
    });
    share_.linesFrom.assign(pieces_.size(), 0);
    const char end = request_.nulSeparated ? '\0' : '\n';
    while (true) {
      std::vector<std::string> out(static_cast<std::size_t>(ranks_.Count()));
      bool more = false;
      ranks_.Together([&] {
        more = Fill(out);
        if (keepsOwn_) AppendTo(share_.ownFd, name_, own_.data(), own_.size());
        own_.clear();
      });
      // Taken even with nothing to send, since the other ranks wait for this one.
      const std::string received = ExchangeRound(ranks_, out, receivedCounts_, figures_);
      ranks_.Together([&] {
        std::size_t at = 0;
        for (std::size_t r = 0; r < pieces_.size(); ++r) {
          const char* from = received.data() + at;
          AppendTo(pieces_[r], name_, from, receivedCounts_[r]);
          // Fill ends each line with one such byte, so counting them counts the lines.
          // WriteAnswers later relies on these numbers to tell whose line an answer is about.
          share_.linesFrom[r] +=
              static_cast<std::uint64_t>(std::count(from, from + receivedCounts_[r], end));
          at += receivedCounts_[r];
        }
      });
      ++figures_.rounds;
      // The cursor's byte count is a running total, so only the growth since the last round is
      // told.
      settings_.Advance(lines_.Bytes() - advanced_, linesTaken_);
      advanced_ = lines_.Bytes();
      linesTaken_ = 0;
      progress_.Tick();
      if (!ranks_.Any(more)) break;
    }
    figures_.textBytes += input_.TextBytes();
    // Joined only after the last round: rank 0's second round arrives after rank 1's first, but
    // its lines belong before them.
    ranks_.Together([&] { share_.fd = Joined(pieces_, folder_, name_); });
    InputShare share = std::move(share_);
    // Moving the struct leaves its descriptors' numbers in place, and the destructor would close
    // the own file under its new holder without this reset.
    share_ = InputShare();
    return share;
  }

 private:
  // Takes lines until one would overflow its rank's room in this round; true when some are left.
  bool Fill(std::vector<std::string>& out) {
    const char end = request_.nulSeparated ? '\0' : '\n';
    std::uint64_t lines = 0;
    while (true) {
      // A line held over from the last round goes first, which keeps the order of lines to each
      // rank. Its view is still good because the cursor is not moved while a line is pending.
      if (!pending_) {
        std::string_view line;
        if (!lines_.Next(line)) return false;
        if (line.size() >= kLongestLine)
          throw std::runtime_error("a line of 1 GiB or more cannot be sent to another rank");
        pending_ = line;
        pendingOwner_ = OwnerOf(line);
        ++linesTaken_;
        if (++lines % 65536 == 0) settings_.CheckStop();
      }
      std::string& to = out[static_cast<std::size_t>(pendingOwner_)];
      // With room for 10 bytes, lines of 5 and 3 fill it exactly with their ends, and the next
      // line for that rank waits for another round. An empty buffer takes a line of any accepted
      // length, as one longer than the room could otherwise never leave.
      if (!to.empty() && to.size() + pending_->size() + 1 > destinationBytes_) return true;
      to.append(*pending_).push_back(end);
      // Own lines are kept in the order they are sent, which is what lets AnsweredLines pair them
      // with the owners' answers.
      if (keepsOwn_) own_.append(*pending_).push_back(end);
      pending_.reset();
    }
  }

  // AnsweredLines::Write repeats this choice when it reads the own lines, so the two must stay
  // alike.
  int OwnerOf(std::string_view line) {
    if (!owners_) return ranks_.Rank();
    return owners_->OwnerOfLine(shaper_.Shape(line), ranks_.Rank());
  }

  const Ranks& ranks_;
  const lineengine::RunRequest& request_;
  const KeyOwners* owners_;
  const lineengine::RunSettings& settings_;
  const lineengine::TemporaryFolder& folder_;
  ShuffleFigures& figures_;
  JobProgress& progress_;
  bool keepsOwn_;
  std::string name_;
  RangeInput& input_;
  LineCursor lines_;
  lineengine::LineShaper shaper_;
  std::uint64_t destinationBytes_;
  std::vector<int> pieces_;  // what each rank sent, in the order sent
  std::vector<std::size_t> receivedCounts_;
  InputShare share_;
  std::string own_;  // this round's own lines
  // A view into the cursor's block, not a copy: it must be sent before the cursor is asked for
  // another line.
  std::optional<std::string_view> pending_;
  int pendingOwner_ = 0;
  // What the progress was told of.
  std::uint64_t advanced_ = 0;
  std::uint64_t linesTaken_ = 0;
};

}  // namespace

// A moved-from Shares has an empty list, so each descriptor is closed once.
Shares::~Shares() {
  for (const InputShare& input : inputs_) {
    close(input.fd);
    if (input.ownFd >= 0) close(input.ownFd);
  }
}

void ForEachLineOf(int fd, const std::string& name, const lineengine::RunRequest& request,
                   const lineengine::RunSettings& settings,
                   const std::function<void(std::string_view line)>& visit) {
  // Writing or an earlier pass leaves the position at the end. Passes over one descriptor share
  // that position, so they must not overlap.
  if (lseek(fd, 0, SEEK_SET) != 0) throw os::FileError::CannotRead(name, errno);
  lineengine::BlockReader blocks(std::make_unique<lineengine::DescriptorSource>(fd, name, nullptr),
                                 settings.BlockBytes(), request.nulSeparated);
  for (std::string_view block = blocks.Next(); !block.empty(); block = blocks.Next()) {
    if (request.nulSeparated) {
      lineengine::ForEachNulLineIn(block, visit);
    } else {
      lineengine::ForEachLineIn(block, visit);
    }
    settings.CheckStop();
  }
}

// The files have no names, so the paths go through the open descriptors: they work in this process
// and while this object lives.
std::vector<std::string> Shares::Paths() const {
  std::vector<std::string> paths;
  for (const InputShare& input : inputs_)
    paths.push_back("/proc/self/fd/" + std::to_string(input.fd));
  return paths;
}

std::string ExchangeRound(const Ranks& ranks, const std::vector<std::string>& out,
                          std::vector<std::size_t>& receivedCounts, ShuffleFigures& figures) {
  const std::size_t count = out.size();
  std::vector<int> sent(count), sentAt(count), got(count), gotAt(count);
  std::string sending;
  for (std::size_t r = 0; r < count; ++r) {
    sent[r] = static_cast<int>(out[r].size());
    sentAt[r] = static_cast<int>(sending.size());
    sending += out[r];
    // What a rank sends itself passes through the exchange too, but is left out of the figures.
    if (static_cast<int>(r) != ranks.Rank()) figures.bytesSent += out[r].size();
  }
  MPI_Alltoall(sent.data(), 1, MPI_INT, got.data(), 1, MPI_INT, MPI_COMM_WORLD);
  std::size_t total = 0;
  receivedCounts.assign(count, 0);
  for (std::size_t r = 0; r < count; ++r) {
    // Each sender's bytes start where those of the rank before end: sizes 5, 0 and 7 give the
    // places 0, 5 and 5, and a total of 12.
    gotAt[r] = static_cast<int>(total);
    total += static_cast<std::size_t>(got[r]);
    receivedCounts[r] = static_cast<std::size_t>(got[r]);
    if (static_cast<int>(r) != ranks.Rank()) figures.bytesReceived += receivedCounts[r];
  }
  std::string received(total, '\0');
  MPI_Alltoallv(sending.data(), sent.data(), sentAt.data(), MPI_BYTE, received.data(), got.data(),
                gotAt.data(), MPI_BYTE, MPI_COMM_WORLD);
  return received;
}

std::uint64_t RoundBytes(const lineengine::RunSettings& settings) {
  // The lower bound holds for memory limits up to 16 MiB, the upper one from 32 GiB on; 1 GiB
  // gives rounds of 16 MiB.
  return std::clamp<std::uint64_t>(settings.memoryLimit / 64, std::uint64_t{256} << 10,
                                   kMostRoundBytes);
}

Shares ShuffleInputs(const Ranks& ranks, const std::vector<std::string>& inputs,
                     const std::vector<bool>& keepsOwn, const lineengine::RunRequest& request,
                     Routing routing, const lineengine::RunSettings& settings,
                     const lineengine::TemporaryFolder& folder, ShuffleFigures& figures,
                     JobProgress& progress) {
  // All inputs are opened before any is shuffled, as the phase's total and the samples need every
  // one of them.
  std::vector<std::unique_ptr<RangeInput>> opened;
  std::uint64_t bytes = 0;
  for (const std::string& path : inputs) {
    opened.push_back(
        std::make_unique<RangeInput>(ranks, path, request.nulSeparated, settings, folder));
    bytes += opened.back()->TextBytes();
  }
  settings.BeginPhase("reading", bytes);
  std::optional<KeyOwners> owners;
  if (routing == Routing::ByBucket) owners = KeyOwners::ByBucket(ranks.Count());
  if (routing == Routing::Sorted) {
    std::vector<std::string> samples;
    ranks.Together([&] {
      lineengine::LineShaper shaper(request);
      for (const auto& input : opened)
        for (const std::string& line : input->Sample(kSamplesPerInput)) {
          const lineengine::ShapedLine shaped = shaper.Shape(line);
          // Empty lines stay with their reader, so they have no say in where the splitters fall.
          // The key is copied, as it would not outlast the line.
          if (!shaped.shown.empty()) samples.emplace_back(shaped.key);
        }
    });
    owners = KeyOwners::BySplitters(SplittersOf(ranks, samples));
  }
  Shares shares;
  for (std::size_t i = 0; i < opened.size(); ++i) {
    // The shuffle keeps a pointer to the owners, so they are moved into the shares only after the
    // last input.
    InputShuffle shuffle(ranks, *opened[i], request, owners ? &*owners : nullptr, settings, folder,
                         keepsOwn[i], figures, progress);
    shares.Add(shuffle.Run());
  }
  shares.SetOwners(std::move(owners));
  return shares;
}

}  // namespace linecluster
