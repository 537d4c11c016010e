// Figures of the line tools' table on its own, in processor time: construction and destruction, Add
// of every line of a file, the Keys walk, and Clear of the full table.
//   table_bench FILE
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "hashtable/HashTable.h"
#include "linetools/core/LineList.h"

namespace {

// Processor time, not wall time: on a shared machine it is what the code itself costs.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
};

double MillisecondsSince(double start) {
  return Clock::now() - start;
}

// The process's peak resident memory so far, in KiB.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const long baseKiB = PeakResidentKiB();
  auto start = Clock::now();
  { THashTableBig empty(16); }
  std::printf("construct + destroy THashTableBig(16): %.2f ms, peak memory +%.1f MiB\n",
              MillisecondsSince(start), (PeakResidentKiB() - baseKiB) / 1024.0);

  start = Clock::now();
  const linecore::LineList lines = linecore::LineList::LoadFromFile(argv[1]);
  std::printf("load of %zu lines: %.0f ms\n", lines.Count(), MillisecondsSince(start));
  std::vector<std::string_view> keys;
  keys.reserve(lines.Count());
  for (std::string_view line : lines)
    if (!line.empty()) keys.push_back(line);

  THashTableBig table(16);
  start = Clock::now();
  for (std::string_view key : keys) table.Add(key, nullptr);
  const int count = table.Count();
  const double addMs = MillisecondsSince(start);
  std::printf("Add of %zu lines: %.0f ms (%.0f ns a line), %d distinct\n", keys.size(), addMs,
              addMs * 1e6 / static_cast<double>(keys.size()), count);
  std::printf("%s\n", table.Statistics().c_str());

  start = Clock::now();
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) bytes += table.Keys(i).size();
  std::printf("Keys walk: %.0f ms (%zu key bytes)\n", MillisecondsSince(start), bytes);

  start = Clock::now();
  table.Clear();
  std::printf("Clear: %.1f ms\n", MillisecondsSince(start));
  return 0;
}
