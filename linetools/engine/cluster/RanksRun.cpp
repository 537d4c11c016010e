#include "linetools/engine/cluster/RanksRun.h"

#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

#include "linetools/engine/LineOutput.h"
#include "linetools/engine/RequestRuns.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/cluster/JobProgress.h"
#include "linetools/engine/cluster/LineAnswers.h"
#include "linetools/engine/cluster/LineShuffle.h"
#include "linetools/engine/cluster/Ranks.h"
#include "linetools/engine/cluster/SharedOutput.h"
#include "linetools/engine/cluster/ShownRanges.h"
#include "os/FileError.h"

namespace linecluster {

namespace {

// MPI counts bytes in int.
constexpr std::uint64_t kBroadcastBytes = std::uint64_t{1} << 30;

// Whether the result is sorted by the spelling written, which folding does not keep in order:
// the owners of the folded keys then send their results on to the owners of their spellings.
bool SortedAgain(const lineengine::RunRequest& request) {
  return request.deduplicate && request.order == lineengine::Order::Sorted && request.ignoreCase;
}

// Whether the result is in the input's order but needs the key's owner to tell which lines are
// kept: the readers then write it from the owners' answers.
bool WrittenByReaders(const lineengine::RunRequest& request) {
  return request.deduplicate ? request.order == lineengine::Order::Input
                             : request.kind == lineengine::RunKind::SiftFile;
}

Routing RoutingOf(const lineengine::RunRequest& request) {
  if (!request.deduplicate)
    return request.kind == lineengine::RunKind::SiftFile ? Routing::ByBucket : Routing::Stay;
  return request.order == lineengine::Order::Sorted && !SortedAgain(request) ? Routing::Sorted
                                                                             : Routing::ByBucket;
}

void ShowFigures(const Ranks& ranks, const ShuffleFigures& mine) {
  const std::uint64_t figures[] = {mine.textBytes, mine.bytesSent, mine.bytesReceived,
                                   static_cast<std::uint64_t>(mine.rounds)};
  std::vector<std::uint64_t> all(4 * static_cast<std::size_t>(ranks.Count()));
  MPI_Gather(figures, 4, MPI_UINT64_T, all.data(), 4, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  if (!ranks.First()) return;
  for (int rank = 0; rank < ranks.Count(); ++rank) {
    const std::uint64_t* of = all.data() + 4 * rank;
    std::fprintf(stderr, "rank %-10d read %llu bytes, sent %llu, received %llu in %llu rounds\n",
                 rank, static_cast<unsigned long long>(of[0]),
                 static_cast<unsigned long long>(of[1]), static_cast<unsigned long long>(of[2]),
                 static_cast<unsigned long long>(of[3]));
  }
}

// The first rank's keywords on every rank: a keyword file on standard input reaches only it.
void ShareKeywords(std::vector<std::string>& keywords) {
  std::string packed;
  for (const std::string& keyword : keywords) {
    const std::uint64_t size = keyword.size();
    packed.append(reinterpret_cast<const char*>(&size), sizeof size).append(keyword);
  }
  std::uint64_t bytes = packed.size();
  MPI_Bcast(&bytes, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  packed.resize(static_cast<std::size_t>(bytes));
  for (std::uint64_t at = 0; at < bytes; at += kBroadcastBytes) {
    const auto piece = static_cast<int>(std::min<std::uint64_t>(kBroadcastBytes, bytes - at));
    MPI_Bcast(packed.data() + at, piece, MPI_BYTE, 0, MPI_COMM_WORLD);
  }
  keywords.clear();
  for (std::size_t at = 0; at + sizeof(std::uint64_t) <= packed.size();) {
    std::uint64_t size;
    std::memcpy(&size, packed.data() + at, sizeof size);
    keywords.push_back(packed.substr(at + sizeof size, static_cast<std::size_t>(size)));
    at += sizeof size + static_cast<std::size_t>(size);
  }
}

// A rank's part of an output, in a file of its own until every rank has one.
struct LocalResult {
  int fd = -1;
  std::uint64_t bytes = 0;
  LocalResult() = default;
  LocalResult(LocalResult&& other) noexcept : fd(std::exchange(other.fd, -1)), bytes(other.bytes) {}
  ~LocalResult() {
    if (fd >= 0) close(fd);
  }
};

// Compressed as the output at `target` is, each piece on its own: pieces of compressed data
// one after another are read as one.
void WriteLocal(const lineengine::TemporaryFolder& folder, const std::optional<std::string>& target,
                const std::string& lineEnd, std::vector<LocalResult>& results,
                const std::function<void(lineengine::LineOutput&)>& write) {
  LocalResult& result = results.emplace_back();
  result.fd = folder.NewFile();
  lineengine::LineOutput lines(result.fd, target.value_or(std::string()), lineEnd);
  write(lines);
  lines.Commit();
  const off_t end = lseek(result.fd, 0, SEEK_CUR);
  if (end < 0) throw os::FileError::CannotRead(folder.NameOf("result"), errno);
  result.bytes = static_cast<std::uint64_t>(end);
}

lineengine::RunCounts SummedCounts(const lineengine::RunCounts& mine) {
  const std::uint64_t counts[] = {mine.linesRead, mine.linesWritten, mine.linesRemoved,
                                  mine.distinct, mine.inputBytes};
  std::uint64_t sums[5] = {};
  MPI_Reduce(counts, sums, 5, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
  return {sums[0], sums[1], sums[2], sums[3], sums[4]};
}

}  // namespace

RanksEnd RunOnRanks(const lineengine::RunRequest& request, const std::optional<std::string>& output,
                    const lineengine::RunSettings& settings,
                    const std::function<void(const lineengine::RunCounts&)>& report,
                    bool showFigures) {
  const Ranks ranks;
  lineengine::RunRequest shared = request;
  ShareKeywords(shared.keywords);
  JobProgress progress(ranks, settings.progress);
  // Each rank's steps advance its own progress; the first rank shows the job's.
  lineengine::RunSettings own = settings;
  own.progress = &progress.Own();
  try {
    std::optional<lineengine::TemporaryFolder> folder;
    ranks.Together([&] { folder.emplace(settings.temporaryFolder); });
    ShuffleFigures figures;
    const bool byReaders = WrittenByReaders(shared);
    const bool answered = byReaders || shared.removedPath;
    std::vector<bool> keepsOwn;
    for (std::size_t i = 0; i < shared.inputs.size(); ++i)
      keepsOwn.push_back(answered && InKeptStream(shared, i));
    const Shares shares = ShuffleInputs(ranks, shared.inputs, keepsOwn, shared, RoutingOf(shared),
                                        own, *folder, figures, progress);
    lineengine::RunCounts counts;
    // The result in this rank's files, one an input when the readers write it, else one; the
    // lines left out one an input.
    std::vector<LocalResult> results;
    std::vector<LocalResult> removed;
    const bool sortedAgain = SortedAgain(shared);
    if (!byReaders)
      ranks.Together([&] {
        progress.While([&] {
          WriteLocal(*folder, sortedAgain ? std::nullopt : output, request.lineEnd, results,
                     [&](lineengine::LineOutput& lines) {
                       lineengine::RunRequest share = shared;
                       share.inputs = shares.Paths();
                       counts = lineengine::RunRequested(share, own, lines, nullptr);
                     });
        });
      });
    if (sortedAgain) {
      const ShownRanges ranges(ranks, results.front().fd, shared, own, *folder, figures);
      std::vector<LocalResult> merged;
      ranks.Together([&] {
        progress.While([&] {
          WriteLocal(*folder, output, request.lineEnd, merged,
                     [&](lineengine::LineOutput& lines) { ranges.Write(lines); });
        });
      });
      results = std::move(merged);
    }
    if (answered) {
      // Counted by the engine already when it wrote the result.
      lineengine::RunCounts ignored;
      lineengine::RunCounts& answeredCounts = byReaders ? counts : ignored;
      std::unique_ptr<lineengine::PartFiles> answers;
      ranks.Together([&] {
        progress.While([&] { answers = AnswersFor(shared, shares, own, *folder, answeredCounts); });
      });
      auto returned = ReturnAnswers(ranks, shared, *answers, own, *folder, progress);
      answers.reset();
      AnsweredLines lines(shared, shares, ranks.Rank(), std::move(returned), own);
      for (std::size_t i = 0; i < shares.Inputs().size(); ++i) {
        if (!InKeptStream(shared, i)) continue;
        const InputShare& input = shares.Inputs()[i];
        ranks.Together([&] {
          progress.While([&] {
            const auto walk = [&](lineengine::LineOutput* kept) {
              if (!shared.removedPath) return lines.Write(input, kept, nullptr, answeredCounts);
              WriteLocal(*folder, shared.removedPath, request.lineEnd, removed,
                         [&](lineengine::LineOutput& left) {
                           lines.Write(input, kept, &left, answeredCounts);
                         });
            };
            if (!byReaders) return walk(nullptr);
            WriteLocal(*folder, output, request.lineEnd, results,
                       [&](lineengine::LineOutput& kept) { walk(&kept); });
          });
        });
      }
    }
    counts.inputBytes = figures.textBytes;
    // Both made before either is written, as one process makes them before its run.
    SharedOutput written(ranks, output);
    std::optional<SharedOutput> left;
    if (shared.removedPath) left.emplace(ranks, shared.removedPath);
    if (ranks.First()) {
      if (written.InPlace()) std::cerr << lineengine::LineOutput::StagedNotice(*output);
      if (left && left->InPlace())
        std::cerr << lineengine::LineOutput::StagedNotice(*shared.removedPath);
    }
    for (const LocalResult& result : results) written.Write(result.fd, result.bytes);
    if (left)
      for (const LocalResult& part : removed) left->Write(part.fd, part.bytes);
    written.Commit();
    if (left) left->Commit();
    progress.Finish();
    const lineengine::RunCounts summed = SummedCounts(counts);
    if (ranks.First()) report(summed);
    if (showFigures) ShowFigures(ranks, figures);
    return RanksEnd::Done;
  } catch (const JobFailed&) {
    return RanksEnd::Failed;
  }
}

}  // namespace linecluster
