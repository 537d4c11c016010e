// A command-line run with every choice the user may make: which lines are kept, how they are
// compared, in which order and form they are written, and what is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lineengine {

enum class RunKind { Uniq, SiftFile, SiftWords };
// bucket: the line tools' table order; input: where each line first occurs; sorted: by bytes.
enum class Order { Bucket, Input, Sorted };
// Which distinct lines a de-duplication keeps, by how often they occur.
enum class Occurrences { Any, Repeated, Once };

struct RunRequest {
  RunKind kind = RunKind::Uniq;
  // uniq: its inputs, read as one stream; sift commands: FILE1, then the files it is sifted by.
  std::vector<std::string> inputs = {"-"};
  std::vector<std::string> keywords;  // sift-words
  bool common = false;                // sift-file: keep the lines that ARE in the other files
  bool deduplicate = true;            // always for uniq; --uniq for the sift commands
  Order order = Order::Bucket;
  bool count = false;
  Occurrences occurrences = Occurrences::Any;
  bool ignoreCase = false;
  bool trim = false;  // uniq; the sift commands always trim
  bool nulSeparated = false;
  std::string lineEnd = "\r\n";
  std::optional<std::string> removedPath;

  // True when nothing is asked beyond what the windows do: the runs of CommandRuns.h serve it.
  bool Plain() const {
    return order == Order::Bucket && !count && occurrences == Occurrences::Any && !ignoreCase &&
           !trim && !nulSeparated && lineEnd == "\r\n" && !removedPath && !common &&
           (kind == RunKind::Uniq ? inputs.size() == 1
                                  : kind == RunKind::SiftWords || inputs.size() == 2);
  }
};

// What --stats reports.
struct RunCounts {
  std::uint64_t linesRead = 0;
  std::uint64_t linesWritten = 0;
  std::uint64_t linesRemoved = 0;
  std::uint64_t distinct = 0;
  std::uint64_t inputBytes = 0;
};

}  // namespace lineengine
