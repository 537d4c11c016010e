// Reads a file in blocks of whole lines, for runs over inputs larger than memory: each block
// ends just after a line break (CR LF kept together) or at the end of the text, which is the
// end of the file or its first NUL byte. With NUL-separated lines, a block ends just after a
// NUL instead and the text at the end of the file. A line longer than a block grows the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linetools/core/BreakMask.h"
#include "linetools/core/LineList.h"
#include "linetools/engine/ByteSource.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/StopFlag.h"

namespace lineengine {

class BlockReader {
 public:
  // `fd` stays the caller's; `name` names it in messages. A reader waiting on a pipe or a
  // terminal checks `stop` while it waits.
  BlockReader(int fd, std::string name, std::size_t blockSize, const StopFlag* stop = nullptr);
  BlockReader(std::unique_ptr<ByteSource> source, std::size_t blockSize, bool nulSeparated);

  // The next block, valid until the next call; empty once the text is over. Throws FileError
  // "Cannot read file <name>: <cause>", or RunStopped.
  std::string_view Next();
  // Where a NUL byte ended the text, counted from where reading began, once Next found it.
  std::optional<std::uint64_t> EndingNul() const { return endingNul_; }

 private:
  // Reads more after the bytes held; false at the end of the text.
  bool Fill();
  // Room for `capacity` bytes, the bytes held kept.
  void Reserve(std::size_t capacity);
  std::unique_ptr<ByteSource> source_;
  bool nulSeparated_ = false;
  // The line splitter reads whole aligned 16-byte groups, so a block starts on such a boundary
  // and has slack after it: `data_` points into `storage_` accordingly.
  std::unique_ptr<char[]> storage_;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // the bytes after the block last handed out
  std::size_t end_ = 0;
  bool over_ = false;
  std::uint64_t readBefore_ = 0;  // bytes read before data_[end_]
  std::optional<std::uint64_t> endingNul_;
};

// Calls visit(line) for each line of a block from a BlockReader, or of any text that lies in
// memory padded as a line list's text is, split as a line list splits its text, without copying
// it; returns the number of lines. The breaks of 32 bytes are found at once, as lines are short
// and finding each line's end on its own cost more than the rest of its reading. Only aligned
// 16-byte groups holding some of the text are read.
template <typename Visit>
std::size_t ForEachLineIn(std::string_view block, Visit&& visit) {
  if (block.empty()) return 0;
  const char* const end = block.data() + block.size();
  const char* start = block.data();
  std::size_t count = 0;
  const char* group =
      reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(start) & ~std::uintptr_t{15});
  for (; group < end; group += 32) {
    std::uint64_t mask = linecore::BreakMask(group);
    if (end - group > 16) mask |= std::uint64_t{linecore::BreakMask(group + 16)} << 16;
    if (end - group < 32) mask &= (std::uint64_t{1} << (end - group)) - 1;
    for (; mask != 0; mask &= mask - 1) {
      const char* const lineEnd = group + __builtin_ctzll(mask);
      // Before the text, or the LF of a CR LF.
      if (lineEnd < start) continue;
      visit(std::string_view(start, static_cast<std::size_t>(lineEnd - start)));
      ++count;
      start = lineEnd + 1;
      if (*lineEnd == '\r' && start < end && *start == '\n') ++start;
    }
  }
  if (start < end) {
    visit(std::string_view(start, static_cast<std::size_t>(end - start)));
    ++count;
  }
  return count;
}

// Warns through `settings` of each line of `block` that is too long for its memory limit: a run
// holds such a line whole, in its block and its table, and goes past the limit.
void WarnOfLongLines(std::string_view block, bool nulSeparated, const std::string& name,
                     const RunSettings& settings);

// The same for NUL-separated lines: each ends at a NUL; bytes after the last NUL are a line.
template <typename Visit>
std::size_t ForEachNulLineIn(std::string_view block, Visit&& visit) {
  std::size_t count = 0;
  while (!block.empty()) {
    const std::size_t end = block.find('\0');
    visit(block.substr(0, end));
    ++count;
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return count;
}

}  // namespace lineengine
