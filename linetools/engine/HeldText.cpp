/*
 * Splits the file into equal byte shares, first to search them in parallel for the text's end,
 * then to move each boundary to a line start.
 */
#include "linetools/engine/HeldText.h"

#include <algorithm>

#include "linetools/engine/WorkerGroup.h"

namespace lineengine {

std::size_t TextSize(const InputFile& input, std::string_view file, int workers,
                     const RunSettings& settings) {
  const auto shareStart = [&](int worker) {
    return file.size() * static_cast<std::size_t>(worker) / static_cast<std::size_t>(workers);
  };
  // Each worker writes only its own slot, so no lock is needed; a share without a NUL keeps the
  // file's size, and the minimum picks the earliest NUL.
  std::vector<std::size_t> nuls(static_cast<std::size_t>(workers), file.size());
  WorkerGroup group;
  group.Run(workers, [&](int worker) {
    const std::size_t start = shareStart(worker);
    const std::size_t nul = file.substr(start, shareStart(worker + 1) - start).find('\0');
    if (nul != std::string_view::npos) nuls[static_cast<std::size_t>(worker)] = start + nul;
  });
  const std::size_t size = *std::min_element(nuls.begin(), nuls.end());
  if (size < file.size()) settings.WarnOfNul(input.Name(), size, input.BytesFrom(size));
  return size;
}

std::vector<std::size_t> LineCuts(std::string_view text, int workers) {
  std::vector<std::size_t> cuts(static_cast<std::size_t>(workers) + 1, text.size());
  cuts[0] = 0;
  for (int worker = 1; worker < workers; ++worker) {
    // Searching from the previous cut spares rescanning a long line. With 9 bytes "aaaaaa\nb\n"
    // and 3 workers the cuts are 0, 7, 9, 9: the last share is empty.
    const std::size_t from =
        std::max(text.size() * static_cast<std::size_t>(worker) / static_cast<std::size_t>(workers),
                 cuts[static_cast<std::size_t>(worker) - 1]);
    const std::size_t feed = text.find('\n', from);
    cuts[static_cast<std::size_t>(worker)] =
        feed == std::string_view::npos ? text.size() : feed + 1;
  }
  return cuts;
}

}  // namespace lineengine
