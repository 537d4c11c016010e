// The line-list loader, from memory and from a file, against the reference splitter: the input
// is the text itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "linetools/core/LineList.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/ReferenceLines.h"

namespace {

using linecore::LineList;

// One file for every input of the process, removed when it ends.
class ScratchFile {
 public:
  ScratchFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fuzz-line-list.XXXXXX").string();
    // mkstemp writes the chosen name over the X's in pattern, so path_ is set from it only
    // afterwards.
    const int fd = mkstemp(pattern.data());
    FUZZ_CHECK(fd >= 0);
    // Only the name is kept; Write opens the file again by path for each input.
    close(fd);
    path_ = pattern;
  }
  ~ScratchFile() { unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }

  void Write(std::string_view bytes) const {
    // Truncating matters because the file is reused: a short input after a longer one would
    // otherwise keep the old tail.
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(file.good());
  }

 private:
  std::string path_;
};

// Count, Empty and iteration must all agree with the expected lines. The index is checked inside
// the loop before it is used, and once more after it to catch an iteration that stops early.
void CheckLines(const LineList& lines, const std::vector<std::string>& expected) {
  FUZZ_CHECK(lines.Count() == expected.size());
  FUZZ_CHECK(lines.Empty() == expected.empty());
  std::size_t index = 0;
  for (const std::string_view line : lines) {
    FUZZ_CHECK(index < expected.size());
    FUZZ_CHECK(line == expected[index]);
    ++index;
  }
  FUZZ_CHECK(index == expected.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The text "a\r\nb" followed by a NUL and "c" gives the lines "a" and "b", whichever way it is
  // loaded.
  const std::vector<std::string> expected = fuzz::SplitLines(text);
  CheckLines(LineList::FromText(text), expected);

  static const ScratchFile file;
  file.Write(text);
  CheckLines(LineList::LoadFromFile(file.Path()), expected);
  // Passing a callback that does nothing must not change the lines loaded.
  CheckLines(LineList::LoadFromFile(file.Path(), [] {}), expected);
  return 0;
}
