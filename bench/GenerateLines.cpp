// Writes a reproducible e-mail list for the benchmarks: LINES lines of which DISTINCT are
// distinct, in random order, LF-terminated.
//   generate_lines LINES DISTINCT [SEED] > file
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ShuffledIds.h"

namespace {

const char* const kFirst[] = {
    "anna", "bo",    "chen",  "dmitri", "eva",   "felix", "grace", "hui",  "ivan", "jun",  "karin",
    "li",   "marta", "nils",  "olga",   "pavel", "qing",  "rosa",  "sven", "tao",  "ulla", "victor",
    "wei",  "xin",   "yusuf", "zhang",  "amir",  "bea",   "carl",  "dana", "emil", "fang"};
const char* const kLast[] = {"smith", "wang",  "mueller", "li",    "garcia", "zhou",    "novak",
                             "kim",   "silva", "jensen",  "huang", "rossi",  "ivanova", "tanaka",
                             "brown", "zhao",  "lopez",   "chen",  "weber",  "sato",    "kowalski"};
// Short invented domains, so that a 10-million-line list is about 250 MB, like real ones.
const char* const kDomains[] = {"ex.cn", "ex.com", "mail.ex", "163.ex",
                                "qq.ex", "web.ex", "post.ex", "corp.ex"};

template <typename T, std::size_t N>
constexpr std::size_t Size(T (&)[N]) {
  return N;
}

// Distinct for every i: i is spelled in mixed radix over the two name lists and a number.
std::string Address(uint64_t i) {
  const std::size_t first = i % Size(kFirst);
  const std::size_t last = (i / Size(kFirst)) % Size(kLast);
  const uint64_t number = i / (Size(kFirst) * Size(kLast));
  uint64_t mix = i * 0x2545F4914F6CDD1Dull;
  return std::string(kFirst[first]) + (mix & 1 ? "." : "_") + kLast[last] + std::to_string(number) +
         "@" + kDomains[(mix >> 8) % Size(kDomains)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LINES DISTINCT [SEED]\n", argv[0]);
    return 2;
  }
  const uint64_t lines = std::strtoull(argv[1], nullptr, 10);
  const uint64_t distinct = std::strtoull(argv[2], nullptr, 10);
  uint64_t state = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (distinct == 0 || distinct > lines) {
    std::fprintf(stderr, "DISTINCT must be between 1 and LINES\n");
    return 2;
  }
  const std::vector<uint32_t> order = ShuffledIds(lines, distinct, state);

  std::string out;
  for (uint32_t id : order) {
    out += Address(id);
    out += '\n';
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
