#include "linetools/engine/cluster/OwnerAnswers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <queue>

#include "linetools/core/KeywordSet.h"
#include "linetools/engine/DistinctKeys.h"
#include "linetools/engine/KeyTally.h"
#include "linetools/engine/StretchReader.h"
#include "os/FileError.h"
#include "os/ReadAll.h"

namespace linecluster {

namespace {

constexpr std::uint64_t kCheckEvery = std::uint64_t{1} << 16;
constexpr std::size_t kReadBuffer = std::size_t{1} << 20;
// A record of the owner's part files: the line's place among the kept stream's lines received,
// or kSiftKey for a key of the files sifted by, then the key's size in 4 bytes and the key.
constexpr std::uint64_t kSiftKey = UINT64_MAX;
constexpr std::size_t kHeadBytes = 12;
// A record of the kept lines: the line's place, then its key's count.
constexpr std::size_t kKeptBytes = 16;

std::string_view EncodeHead(std::uint64_t index, std::size_t size, char (&head)[kHeadBytes]) {
  // Lines sent between ranks are shorter than 1 GiB.
  const auto size32 = static_cast<std::uint32_t>(size);
  std::memcpy(head, &index, 8);
  std::memcpy(head + 8, &size32, 4);
  return {head, kHeadBytes};
}

// Calls visit(record, index, key) for each record of a part file from `from`.
template <typename Visit>
void ForEachFileRecord(int fd, const std::string& name, std::uint64_t from, Visit&& visit) {
  lineengine::StretchReader records(fd, name, from, UINT64_MAX, kReadBuffer);
  while (records.Hold(kHeadBytes)) {
    std::uint64_t index;
    std::uint32_t size;
    std::memcpy(&index, records.Front(), 8);
    std::memcpy(&size, records.Front() + 8, 4);
    if (!records.Hold(kHeadBytes + size)) throw os::FileError::CannotRead(name, EIO);
    visit(std::string_view(records.Front(), kHeadBytes + size), index,
          std::string_view(records.Front() + kHeadBytes, size));
    records.Consume(kHeadBytes + size);
  }
}

// The same for records held in memory.
template <typename Visit>
void ForEachHeldRecord(std::string_view bytes, Visit&& visit) {
  while (bytes.size() >= kHeadBytes) {
    std::uint64_t index;
    std::uint32_t size;
    std::memcpy(&index, bytes.data(), 8);
    std::memcpy(&size, bytes.data() + 8, 4);
    visit(index, bytes.substr(kHeadBytes, size));
    bytes.remove_prefix(std::min<std::size_t>(bytes.size(), kHeadBytes + size));
  }
}

// How a crowded part of the owner's records is split into pieces.
class OwnedRecords : public lineengine::PartRecords {
 public:
  void ForEach(int fd, const std::string& name, const Visit& visit) const override {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) throw os::FileError::CannotRead(name, errno);
    ForEachFileRecord(
        fd, name, static_cast<std::uint64_t>(at),
        [&](std::string_view record, std::uint64_t, std::string_view key) { visit(record, key); });
  }
};

class ShareTally {
 public:
  ShareTally(const lineengine::RunRequest& request, const Shares& shares,
             const lineengine::RunSettings& settings, const lineengine::TemporaryFolder& folder,
             lineengine::RunCounts& counts)
      : request_(request),
        tallyRequest_(request),
        inputs_(shares.Inputs()),
        settings_(settings),
        folder_(folder),
        counts_(counts),
        name_(folder.NameOf("share")) {
    if (request.kind == lineengine::RunKind::SiftWords) keywords_.emplace(request.keywords);
    // Only which lines are kept is asked for, in the order they came in; keys come folded.
    tallyRequest_.order = lineengine::Order::Input;
    tallyRequest_.ignoreCase = false;
  }

  std::unique_ptr<lineengine::PartFiles> Run() {
    std::uint64_t bytes = 0;
    for (const InputShare& input : inputs_) {
      struct stat info;
      if (fstat(input.fd, &info) != 0) throw os::FileError::CannotRead(name_, errno);
      bytes += static_cast<std::uint64_t>(info.st_size);
    }
    settings_.BeginPhase("de-duplicating", bytes);
    const std::size_t senders = inputs_.empty() ? 0 : inputs_[0].linesFrom.size();
    auto answers = std::make_unique<lineengine::PartFiles>(
        folder_, "answers", static_cast<int>(senders), settings_.PartBufferBytes());
    if (settings_.forcedParts == 0 && lineengine::MemoryNeededFor(bytes) <= settings_.memoryLimit) {
      InMemory(*answers);
    } else {
      InParts(*answers, bytes);
    }
    counts_.distinct += distinct_;
    answers->Finish();
    return answers;
  }

 private:
  bool Kept(const lineengine::ShapedLine& line) const {
    return !line.shown.empty() && !(keywords_ && keywords_->OccursIn(line.shown));
  }

  // Calls sift(key) for each key of the files sifted by, then kept(index, line) for each line of
  // the kept stream that can be kept, lines numbered in the order they came in.
  template <typename Sift, typename Keep>
  void ForEachShareLine(Sift&& sift, Keep&& keep) {
    lineengine::LineShaper shaper(request_);
    std::uint64_t seen = 0;
    std::uint64_t bytes = 0;
    for (int kept = 0; kept < 2; ++kept) {
      std::uint64_t index = 0;
      for (std::size_t i = 0; i < inputs_.size(); ++i) {
        if (InKeptStream(request_, i) != (kept == 1)) continue;
        ForEachLineOf(inputs_[i].fd, name_, request_, settings_, [&](std::string_view line) {
          ++counts_.linesRead;
          bytes += line.size() + 1;
          if ((++seen & (kCheckEvery - 1)) == 0) {
            settings_.Advance(bytes, kCheckEvery);
            bytes = 0;
          }
          const lineengine::ShapedLine shaped = shaper.Shape(line);
          if (kept == 0) {
            if (!shaped.shown.empty()) sift(shaped.key);
          } else {
            if (Kept(shaped)) keep(index, shaped.key);
            ++index;
          }
        });
      }
    }
    settings_.Advance(bytes, seen & (kCheckEvery - 1));
  }

  // Writes each sender its answers, lines in the order they came in; kept(index, count) tells
  // about each, asked in ascending index.
  template <typename IsKept>
  void WriteAnswers(lineengine::PartFiles& answers, IsKept&& kept) {
    const std::size_t bytes = AnswerBytes(request_);
    char answer[1 + sizeof(std::uint64_t)];
    std::uint64_t index = 0;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      if (!InKeptStream(request_, i)) continue;
      for (int sender = 0; sender < answers.Count(); ++sender) {
        const std::uint64_t lines = inputs_[i].linesFrom[static_cast<std::size_t>(sender)];
        for (std::uint64_t n = 0; n < lines; ++n, ++index) {
          std::uint64_t count = 0;
          answer[0] = kept(index, count) ? 1 : 0;
          std::memcpy(answer + 1, &count, sizeof count);
          answers.AddRecord(sender, std::string_view(answer, bytes), {});
        }
        settings_.CheckStop();
      }
    }
  }

  // The share read as it comes, only each distinct key copied.
  void InMemory(lineengine::PartFiles& answers) {
    lineengine::KeyTally tally(tallyRequest_, false);
    ForEachShareLine(
        [&](std::string_view key) { tally.AddSiftKey(key, lineengine::KeyTally::Hash(key)); },
        [&](std::uint64_t index, std::string_view key) {
          tally.AddLine({index, index, {key, key}, lineengine::KeyTally::Hash(key)}, false);
        });
    tally.Finish();
    distinct_ += tally.Distinct();
    lineengine::KeyTally::WrittenLines written(tally);
    WriteAnswers(answers, [&](std::uint64_t index, std::uint64_t& count) {
      return written.Holds(index) && written.Written(count);
    });
  }

  // The share through part files by key, each part tallied on its own and its kept lines written
  // to its run file, a stretch of it for each piece of a crowded part; the stretches, each in
  // ascending index, are merged back.
  void InParts(lineengine::PartFiles& answers, std::uint64_t bytes) {
    const int parts = lineengine::PartsFor(bytes, settings_);
    std::optional<lineengine::PartFiles> owned(std::in_place, folder_, "owned", parts,
                                               settings_.PartBufferBytes());
    char head[kHeadBytes];
    const auto route = [&](std::uint64_t index, std::string_view key) {
      const int part = lineengine::KeyTally::ShareOf(lineengine::KeyTally::Hash(key), parts);
      owned->AddRecord(part, EncodeHead(index, key.size(), head), key);
    };
    ForEachShareLine([&](std::string_view key) { route(kSiftKey, key); }, route);
    owned->Finish();
    lineengine::PartFiles kept(folder_, "kept", parts, settings_.PartBufferBytes());
    std::vector<std::vector<std::uint64_t>> ends(static_cast<std::size_t>(parts));
    const std::uint64_t pieceBytes = lineengine::PieceBytes(parts, settings_);
    lineengine::ForEachPartOnWorkers(
        parts, lineengine::MemoryNeededForPart(std::min(owned->LargestBytes(), pieceBytes), parts),
        settings_, [&](int part, THashTableBig&, lineengine::WorkerGroup& group) {
          lineengine::ForEachPieceOfPart(
              *owned, part, pieceBytes, settings_, OwnedRecords(),
              [&](int fd, const std::string& name, std::uint64_t pieceSize) {
                if (pieceSize <= pieceBytes) {
                  const std::string whole = os::ReadAll(fd, pieceSize, name);
                  TallyPiece([&](const auto& visit) { ForEachHeldRecord(whole, visit); }, true,
                             kept, part, group);
                } else {
                  // Copies of one key, read as they come: the tally keeps the key once.
                  TallyPiece(
                      [&](const auto& visit) {
                        ForEachFileRecord(fd, name, 0,
                                          [&](std::string_view, std::uint64_t index,
                                              std::string_view key) { visit(index, key); });
                      },
                      false, kept, part, group);
                }
                ends[static_cast<std::size_t>(part)].push_back(kept.Bytes(part));
              });
          owned->Remove(part);
        });
    owned.reset();
    kept.Finish();
    MergeKept(kept, ends, answers);
  }

  // Tallies the records of a part or piece; forEach(visit) calls visit(index, key) for each, as
  // often as asked. `held`: the keys stay where they are while the tally lives.
  template <typename ForEach>
  void TallyPiece(const ForEach& forEach, bool held, lineengine::PartFiles& kept, int part,
                  lineengine::WorkerGroup& group) {
    lineengine::KeyTally tally(tallyRequest_, false);
    std::uint64_t lines = 0;
    std::uint64_t seen = 0;
    forEach([&](std::uint64_t index, std::string_view key) {
      if ((++seen & (kCheckEvery - 1)) == 0) {
        settings_.CheckStop();
        group.ThrowIfGivenUp();
      }
      const std::uint64_t hash = lineengine::KeyTally::Hash(key);
      if (index == kSiftKey) return tally.AddSiftKey(key, hash);
      tally.AddLine({lines, lines, {key, key}, hash}, held);
      ++lines;
    });
    tally.Finish();
    distinct_ += tally.Distinct();
    lineengine::KeyTally::WrittenLines written(tally);
    std::uint64_t at = 0;
    char record[kKeptBytes];
    forEach([&](std::uint64_t index, std::string_view) {
      if (index == kSiftKey) return;
      std::uint64_t count = 0;
      if (!written.Holds(at++) || !written.Written(count)) return;
      std::memcpy(record, &index, 8);
      std::memcpy(record + 8, &count, 8);
      kept.AddRecord(part, std::string_view(record, kKeptBytes), {});
    });
  }

  void MergeKept(const lineengine::PartFiles& kept,
                 const std::vector<std::vector<std::uint64_t>>& ends,
                 lineengine::PartFiles& answers) {
    std::size_t count = 0;
    for (const auto& partEnds : ends) count += partEnds.size();
    const std::size_t bufferBytes =
        std::clamp<std::size_t>(settings_.PartBufferBytes() / std::max<std::size_t>(count, 1),
                                std::size_t{4} << 10, kReadBuffer);
    std::vector<lineengine::StretchReader> stretches;
    for (int part = 0; part < kept.Count(); ++part) {
      std::uint64_t from = 0;
      for (const std::uint64_t to : ends[static_cast<std::size_t>(part)]) {
        if (to > from)
          stretches.emplace_back(kept.Descriptor(part), kept.Name(part), from, to, bufferBytes);
        from = to;
      }
    }
    // The next kept line of each stretch: its place and its key's count.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> heads(stretches.size());
    const auto next = [&](std::size_t s) {
      if (!stretches[s].Hold(kKeptBytes)) return false;
      std::memcpy(&heads[s].first, stretches[s].Front(), 8);
      std::memcpy(&heads[s].second, stretches[s].Front() + 8, 8);
      stretches[s].Consume(kKeptBytes);
      return true;
    };
    const auto later = [&](std::size_t a, std::size_t b) {
      return heads[a].first > heads[b].first;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
    for (std::size_t s = 0; s < stretches.size(); ++s)
      if (next(s)) queue.push(s);
    WriteAnswers(answers, [&](std::uint64_t index, std::uint64_t& keyCount) {
      if (queue.empty() || heads[queue.top()].first != index) return false;
      const std::size_t s = queue.top();
      queue.pop();
      keyCount = heads[s].second;
      if (next(s)) queue.push(s);
      return true;
    });
  }

  const lineengine::RunRequest& request_;
  lineengine::RunRequest tallyRequest_;
  const std::vector<InputShare>& inputs_;
  const lineengine::RunSettings& settings_;
  const lineengine::TemporaryFolder& folder_;
  lineengine::RunCounts& counts_;
  std::string name_;
  std::optional<linecore::KeywordSet> keywords_;
  std::atomic<std::uint64_t> distinct_{0};
};

}  // namespace

std::size_t AnswerBytes(const lineengine::RunRequest& request) {
  return request.count ? 1 + sizeof(std::uint64_t) : 1;
}

bool InKeptStream(const lineengine::RunRequest& request, std::size_t input) {
  return request.kind != lineengine::RunKind::SiftFile || input == 0;
}

std::unique_ptr<lineengine::PartFiles> AnswersFor(const lineengine::RunRequest& request,
                                                  const Shares& shares,
                                                  const lineengine::RunSettings& settings,
                                                  const lineengine::TemporaryFolder& folder,
                                                  lineengine::RunCounts& counts) {
  return ShareTally(request, shares, settings, folder, counts).Run();
}

}  // namespace linecluster
