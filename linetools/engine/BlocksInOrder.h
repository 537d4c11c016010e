// An input's blocks worked on by all threads at once, their results handed on in the input's
// order: each worker takes the next block under a lock, copying what it needs so that the reader
// may go on to the next, works on its copy alone, then waits for its turn.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "linetools/engine/BlockReader.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/InputFile.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/WorkerGroup.h"

namespace lineengine {

// Each thread holds its own makeState(): take(state, block) returns its copy of the block, made
// under the lock; work(state, copy) returns how many lines the copy holds; hand(state) runs in
// the blocks' order.
template <typename MakeState, typename Take, typename Work, typename Hand>
void WorkOnBlocksInOrder(const InputFile& input, std::size_t blockBytes,
                         const RunSettings& settings, MakeState&& makeState, Take&& take,
                         Work&& work, Hand&& hand) {
  BlockReader reader(OpenText(input.Descriptor(), input.Name(), settings.stop), blockBytes, false);
  std::mutex reading;
  int blocksRead = 0;
  WorkerGroup group;
  group.Run(std::max(settings.threads, 1), [&](int) {
    auto state = makeState();
    for (;;) {
      std::string_view copy;
      int turn;
      {
        std::lock_guard lock(reading);
        group.ThrowIfGivenUp();
        const std::string_view block = reader.Next();
        if (block.empty()) return;
        WarnOfLongLines(block, false, input.Name(), settings);
        copy = take(state, block);
        turn = blocksRead++;
      }
      const std::size_t lines = work(state, copy);
      group.WaitForTurn(turn);
      hand(state);
      settings.Advance(copy.size(), lines);
      settings.CheckStop();
      group.FinishTurn();
    }
  });
  if (const auto nul = reader.EndingNul())
    settings.WarnOfNul(input.Name(), *nul, input.BytesFrom(*nul));
}

}  // namespace lineengine
