// linetool's filter by keywords: blocks of the input searched on all threads at once, their kept
// lines written in the input's order.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linetools/core/Filter.h"
#include "linetools/core/KeywordSet.h"
#include "linetools/core/LineList.h"
#include "linetools/core/TextOps.h"
#include "linetools/engine/BlockReader.h"
#include "linetools/engine/BlocksInOrder.h"
#include "linetools/engine/CommandRuns.h"
#include "linetools/engine/DistinctKeys.h"
#include "linetools/engine/InputFile.h"
#include "os/PageMemory.h"

namespace lineengine {

namespace {

// A worker's lower-cased copy of a block, padded as the line splitter needs.
class LoweredBlock {
 public:
  std::string_view CopyLowered(std::string_view block) {
    const std::size_t padded = linecore::LineList::PaddedSize(block.size());
    if (memory_.Size() < padded) memory_ = os::PageMemory(padded);
    linecore::LowerAsciiInto(block, memory_.Data());
    return std::string_view(memory_.Data(), block.size());
  }

 private:
  os::PageMemory memory_;
};

// One block's kept lines, as views into the worker's lowered copy, and how many lines it held.
struct SearchedBlock {
  std::vector<std::string_view> kept;
  std::size_t lines = 0;
};

void Search(std::string_view lowered, const linecore::KeywordSet& keywords,
            std::vector<std::size_t>& lineEnds, SearchedBlock& searched) {
  keywords.FindLinesWithKeywords(lowered, lineEnds);
  searched.kept.clear();
  std::size_t holding = 0;
  searched.lines = ForEachLineIn(lowered, [&](std::string_view line) {
    const auto end = static_cast<std::size_t>(line.data() + line.size() - lowered.data());
    while (holding < lineEnds.size() && lineEnds[holding] < end) ++holding;
    if (holding < lineEnds.size() && lineEnds[holding] == end) return;
    const std::string_view trimmed = linecore::TrimBytes(line);
    if (!trimmed.empty()) searched.kept.push_back(trimmed);
  });
}

}  // namespace

void RunSiftWords(const std::string& file1, std::vector<std::string> keywords, bool deduplicate,
                  const RunSettings& settings, LineOutput& output) {
  linecore::DropBlankKeywords(keywords);
  // Built from the keywords and the first block, which tells which of their bytes are rare.
  std::optional<linecore::KeywordSet> keywordSet;
  const InputFile input(file1);
  std::optional<DistinctKeys> distinct;
  if (deduplicate) distinct.emplace(settings, input.Size());
  settings.BeginPhase("filtering", input.Size());
  struct Worker {
    LoweredBlock lowered;
    std::vector<std::size_t> lineEnds;
    SearchedBlock searched;
  };
  WorkOnBlocksInOrder(
      input, std::min(input.BlockSize(), settings.BlockBytes()), settings, [] { return Worker(); },
      [&](Worker& worker, std::string_view block) {
        const std::string_view text = worker.lowered.CopyLowered(block);
        if (!keywordSet) keywordSet.emplace(keywords, text);
        return text;
      },
      [&](Worker& worker, std::string_view text) {
        Search(text, *keywordSet, worker.lineEnds, worker.searched);
        return worker.searched.lines;
      },
      [&](Worker& worker) {
        for (const std::string_view line : worker.searched.kept) {
          if (distinct) {
            distinct->Add(line);
          } else {
            output.WriteLine(line);
          }
        }
      });
  if (distinct) distinct->Write(output);
}

}  // namespace lineengine
