#include "linetools/engine/cluster/LineAnswers.h"

#include <mpi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "linetools/core/KeywordSet.h"
#include "linetools/core/LineList.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/KeyTally.h"
#include "os/FileError.h"
#include "os/PageMemory.h"

namespace linecluster {

namespace {

std::size_t AnswerBytes(const lineengine::RunRequest& request) {
  return request.count ? 1 + sizeof(std::uint64_t) : 1;
}

// A nameless file's lines whole in memory, with the slack the line splitter reads past the end.
class HeldLines {
 public:
  explicit HeldLines(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) throw os::FileError::CannotRead(Name(fd), errno);
    size_ = static_cast<std::size_t>(info.st_size);
    memory_ = os::PageMemory(linecore::LineList::PaddedSize(size_));
    for (std::size_t at = 0; at < size_;) {
      const ssize_t got = pread(fd, memory_.Data() + at, size_ - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw os::FileError::CannotRead(Name(fd), got < 0 ? errno : EIO);
      at += static_cast<std::size_t>(got);
    }
  }
  std::string_view Text() const { return {memory_.Data(), size_}; }

 private:
  static std::string Name(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
  os::PageMemory memory_;
  std::size_t size_ = 0;
};

template <typename Visit>
void ForEachLine(const lineengine::RunRequest& request, std::string_view text, Visit&& visit) {
  if (request.nulSeparated) {
    lineengine::ForEachNulLineIn(text, visit);
  } else {
    lineengine::ForEachLineIn(text, visit);
  }
}

}  // namespace

bool InKeptStream(const lineengine::RunRequest& request, std::size_t input) {
  return request.kind != lineengine::RunKind::SiftFile || input == 0;
}

std::vector<std::string> AnswersFor(const lineengine::RunRequest& request, const Shares& shares,
                                    lineengine::RunCounts& counts) {
  const std::vector<InputShare>& inputs = shares.Inputs();
  std::vector<std::unique_ptr<HeldLines>> held;
  for (const InputShare& input : inputs) held.push_back(std::make_unique<HeldLines>(input.fd));
  std::optional<linecore::KeywordSet> keywords;
  if (request.kind == lineengine::RunKind::SiftWords) keywords.emplace(request.keywords);
  lineengine::KeyTally tally(request, false);
  lineengine::LineShaper shaper(request);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (InKeptStream(request, i)) continue;
    ForEachLine(request, held[i]->Text(), [&](std::string_view line) {
      ++counts.linesRead;
      const lineengine::ShapedLine shaped = shaper.Shape(line);
      if (!shaped.shown.empty())
        tally.AddSiftKey(shaped.key, lineengine::KeyTally::Hash(shaped.key));
    });
  }
  std::uint64_t index = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!InKeptStream(request, i)) continue;
    ForEachLine(request, held[i]->Text(), [&](std::string_view line) {
      ++counts.linesRead;
      const lineengine::ShapedLine shaped = shaper.Shape(line);
      if (!shaped.shown.empty() && !(keywords && keywords->OccursIn(shaped.shown)))
        tally.AddLine({index, index, shaped, lineengine::KeyTally::Hash(shaped.key)},
                      shaper.Stable());
      ++index;
    });
  }
  tally.Finish();
  counts.distinct += tally.Distinct();
  std::vector<std::string> answers(inputs.empty() ? 0 : inputs[0].linesFrom.size());
  lineengine::KeyTally::WrittenLines written(tally);
  index = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!InKeptStream(request, i)) continue;
    for (std::size_t sender = 0; sender < answers.size(); ++sender) {
      std::string& to = answers[sender];
      for (std::uint64_t n = 0; n < inputs[i].linesFrom[sender]; ++n, ++index) {
        std::uint64_t count = 0;
        const bool kept = written.Holds(index) && written.Written(count);
        to.push_back(kept ? 1 : 0);
        if (request.count) to.append(reinterpret_cast<const char*>(&count), sizeof count);
      }
    }
  }
  return answers;
}

std::vector<std::string> ReturnAnswers(const Ranks& ranks, const lineengine::RunRequest& request,
                                       std::vector<std::string> answers,
                                       const lineengine::RunSettings& settings) {
  const std::size_t count = answers.size();
  const std::size_t record = AnswerBytes(request);
  // Whole answers, at most a round's room for each rank.
  const std::size_t room = std::max<std::size_t>(
      record, RoundBytes(settings) / static_cast<std::uint64_t>(count) / record * record);
  std::vector<std::size_t> sentSoFar(count, 0);
  std::vector<std::string> got(count);
  while (true) {
    std::vector<int> sent(count), sentAt(count), received(count), receivedAt(count);
    std::string sending;
    bool more = false;
    for (std::size_t r = 0; r < count; ++r) {
      const std::size_t piece = std::min(room, answers[r].size() - sentSoFar[r]);
      sent[r] = static_cast<int>(piece);
      sentAt[r] = static_cast<int>(sending.size());
      sending.append(answers[r], sentSoFar[r], piece);
      sentSoFar[r] += piece;
      more = more || sentSoFar[r] < answers[r].size();
    }
    MPI_Alltoall(sent.data(), 1, MPI_INT, received.data(), 1, MPI_INT, MPI_COMM_WORLD);
    std::size_t total = 0;
    for (std::size_t r = 0; r < count; ++r) {
      receivedAt[r] = static_cast<int>(total);
      total += static_cast<std::size_t>(received[r]);
    }
    std::string receiving(total, '\0');
    MPI_Alltoallv(sending.data(), sent.data(), sentAt.data(), MPI_BYTE, receiving.data(),
                  received.data(), receivedAt.data(), MPI_BYTE, MPI_COMM_WORLD);
    for (std::size_t r = 0; r < count; ++r)
      got[r].append(receiving, static_cast<std::size_t>(receivedAt[r]),
                    static_cast<std::size_t>(received[r]));
    ranks.Together([&] { settings.CheckStop(); });
    if (!ranks.Any(more)) break;
  }
  return got;
}

void AnsweredLines::Write(const InputShare& input, lineengine::LineOutput* kept,
                          lineengine::LineOutput* removed, lineengine::RunCounts& counts) {
  const std::size_t record = AnswerBytes(request_);
  lineengine::LineShaper shaper(request_);
  const HeldLines own(input.ownFd);
  std::size_t line = 0;
  ForEachLine(request_, own.Text(), [&](std::string_view text) {
    const auto owner = static_cast<std::size_t>(input.owners[line++]);
    const char* answer = answers_[owner].data() + at_[owner];
    at_[owner] += record;
    if (answer[0] == 0) {
      ++counts.linesRemoved;
      if (removed) removed->WriteLine(text);
      return;
    }
    ++counts.linesWritten;
    if (!kept) return;
    const std::string_view shown = shaper.Shape(text).shown;
    if (!request_.count) return kept->WriteLine(shown);
    std::uint64_t count;
    std::memcpy(&count, answer + 1, sizeof count);
    char head[24];
    char* end = std::to_chars(head, head + 20, count).ptr;
    *end++ = '\t';
    kept->WriteLine(std::string_view(head, static_cast<std::size_t>(end - head)), shown);
  });
}

}  // namespace linecluster
