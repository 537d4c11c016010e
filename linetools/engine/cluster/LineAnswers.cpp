/*
 * Carries the answers about lines back from the ranks that own their keys and uses them to write
 * each rank's own lines. ReturnAnswers ships the answer files in rounds of all-to-all calls and
 * leaves one local file for each owner. AnsweredLines then reads the own lines again, works out
 * each line's owner anew and takes the next answer from that owner's file. An answer does not name
 * its line: the match rests on both sides keeping the order in which the lines were sent, so Write
 * must get the inputs in the order they were shuffled.
 */
#include "linetools/engine/cluster/LineAnswers.h"

#include <mpi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "os/FileError.h"

namespace linecluster {

namespace {

// Lines between telling the progress, less one.
constexpr std::uint64_t kAdvanceEvery = (std::uint64_t{1} << 16) - 1;

}  // namespace

std::unique_ptr<lineengine::PartFiles> ReturnAnswers(const Ranks& ranks,
                                                     const lineengine::RunRequest& request,
                                                     lineengine::PartFiles& answers,
                                                     const lineengine::RunSettings& settings,
                                                     const lineengine::TemporaryFolder& folder,
                                                     JobProgress& progress) {
  const auto count = static_cast<std::size_t>(ranks.Count());
  // An answer takes 1 byte, or 9 with counts. The room below is rounded down to whole answers but
  // is at least one, so that a round always moves on: 8 MiB for 3 ranks gives 2796202 bytes each,
  // cut to 2796201 for 9-byte answers.
  const std::size_t record = AnswerBytes(request);
  // Whole answers, at most a round's room for each rank.
  const std::size_t room = std::max<std::size_t>(
      record, RoundBytes(settings) / static_cast<std::uint64_t>(count) / record * record);
  std::unique_ptr<lineengine::PartFiles> got;
  ranks.Together([&] {
    got = std::make_unique<lineengine::PartFiles>(folder, "answered", ranks.Count(),
                                                  settings.PartBufferBytes());
  });
  std::vector<std::uint64_t> sentSoFar(count, 0);
  // Ranks may have different amounts to send, yet the all-to-all calls need all of them: one that
  // is done keeps joining with pieces of zero bytes until no rank has more.
  while (true) {
    std::vector<int> sent(count), sentAt(count), received(count), receivedAt(count);
    std::string sending;
    bool more = false;
    ranks.Together([&] {
      for (std::size_t r = 0; r < count; ++r) {
        const int part = static_cast<int>(r);
        const auto piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(room, answers.Bytes(part) - sentSoFar[r]));
        sent[r] = static_cast<int>(piece);
        sentAt[r] = static_cast<int>(sending.size());
        sending.resize(sending.size() + piece);
        // pread may return less than asked, so the piece is filled in steps. An end of file before
        // it is full means the file is shorter than its recorded size, which is reported as EIO.
        for (std::size_t at = 0; at < piece;) {
          const ssize_t read = pread(answers.Descriptor(part), sending.data() + sentAt[r] + at,
                                     piece - at, static_cast<off_t>(sentSoFar[r] + at));
          if (read < 0 && errno == EINTR) continue;
          if (read <= 0)
            throw os::FileError::CannotRead(answers.Name(part), read < 0 ? errno : EIO);
          at += static_cast<std::size_t>(read);
        }
        sentSoFar[r] += piece;
        more = more || sentSoFar[r] < answers.Bytes(part);
      }
      settings.CheckStop();
    });
    // The sizes go round first: the receiving buffer and each sender's place in it follow from
    // them.
    MPI_Alltoall(sent.data(), 1, MPI_INT, received.data(), 1, MPI_INT, MPI_COMM_WORLD);
    std::size_t total = 0;
    for (std::size_t r = 0; r < count; ++r) {
      receivedAt[r] = static_cast<int>(total);
      total += static_cast<std::size_t>(received[r]);
    }
    std::string receiving(total, '\0');
    MPI_Alltoallv(sending.data(), sent.data(), sentAt.data(), MPI_BYTE, receiving.data(),
                  received.data(), receivedAt.data(), MPI_BYTE, MPI_COMM_WORLD);
    ranks.Together([&] {
      for (std::size_t r = 0; r < count; ++r)
        got->AddRecord(static_cast<int>(r),
                       std::string_view(receiving).substr(static_cast<std::size_t>(receivedAt[r]),
                                                          static_cast<std::size_t>(received[r])),
                       {});
    });
    progress.Tick();
    if (!ranks.Any(more)) break;
  }
  ranks.Together([&] { got->Finish(); });
  return got;
}

AnsweredLines::AnsweredLines(const lineengine::RunRequest& request, const Shares& shares, int rank,
                             std::unique_ptr<lineengine::PartFiles> answers,
                             const lineengine::RunSettings& settings)
    : request_(request),
      owners_(shares.Owners()),
      rank_(rank),
      settings_(settings),
      answers_(std::move(answers)) {
  // The owners' readers share the buffer memory: 64 MiB over 128 owners gives 512 KiB each, held
  // between 4 KiB and 1 MiB.
  const std::size_t bufferBytes = std::clamp<std::size_t>(
      settings.PartBufferBytes() / static_cast<std::size_t>(std::max(answers_->Count(), 1)),
      std::size_t{4} << 10, std::size_t{1} << 20);
  for (int owner = 0; owner < answers_->Count(); ++owner)
    from_.emplace_back(answers_->Descriptor(owner), answers_->Name(owner), 0,
                       answers_->Bytes(owner), bufferBytes);
  // The phase's total is the size of the own files of the kept stream. An input without one has
  // descriptor -1, so fstat fails and it adds nothing.
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < shares.Inputs().size(); ++i) {
    struct stat info;
    if (InKeptStream(request, i) && fstat(shares.Inputs()[i].ownFd, &info) == 0)
      bytes += static_cast<std::uint64_t>(info.st_size);
  }
  settings.BeginPhase("writing", bytes);
}

void AnsweredLines::Write(const InputShare& input, lineengine::LineOutput* kept,
                          lineengine::LineOutput* removed, lineengine::RunCounts& counts) {
  const std::size_t record = AnswerBytes(request_);
  lineengine::LineShaper shaper(request_);
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  ForEachLineOf(input.ownFd, answers_->Folder().NameOf("own lines"), request_, settings_,
                [&](std::string_view text) {
                  bytes += text.size() + 1;
                  // The mask is true once in 65536 lines; the rest is told after the loop. Of
                  // 70000 lines, 65536 are told here and 4464 at the end.
                  if ((++lines & kAdvanceEvery) == 0) {
                    settings_.Advance(bytes, kAdvanceEvery + 1);
                    bytes = 0;
                  }
                  const lineengine::ShapedLine shaped = shaper.Shape(text);
                  // This must name the rank the shuffle sent the line to, this rank itself for
                  // empty lines or without owners. Another choice would take the answer of a
                  // different line and shift those that follow.
                  const int owner = owners_ ? owners_->OwnerOfLine(shaped, rank_) : rank_;
                  lineengine::StretchReader& from = from_[static_cast<std::size_t>(owner)];
                  // Running out of answers before the lines are over means the two files do not
                  // match, so it is an error and not an end.
                  if (!from.Hold(record)) throw os::FileError::CannotRead(from.Name(), EIO);
                  const char* answer = from.Front();
                  from.Consume(record);
                  if (answer[0] == 0) {
                    ++counts.linesRemoved;
                    if (removed) removed->WriteLine(text);
                    return;
                  }
                  ++counts.linesWritten;
                  if (!kept) return;
                  if (!request_.count) return kept->WriteLine(shaped.shown);
                  // The count starts at the record's second byte, where it need not be aligned,
                  // hence the copy. Without counts the record ends before it.
                  std::uint64_t count;
                  std::memcpy(&count, answer + 1, sizeof count);
                  // A 64-bit count has at most 20 digits, which leaves room for the tab.
                  char head[24];
                  char* end = std::to_chars(head, head + 20, count).ptr;
                  *end++ = '\t';
                  kept->WriteLine(std::string_view(head, static_cast<std::size_t>(end - head)),
                                  shaped.shown);
                });
  settings_.Advance(bytes, lines & kAdvanceEvery);
}

}  // namespace linecluster
