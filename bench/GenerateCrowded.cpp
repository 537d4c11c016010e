// Writes a reproducible list of long look-alike lines that the big table's hash, which reads at
// most 32 spread-out bytes, puts into few buckets: LINES lines of which DISTINCT are distinct, in
// random order, LF-terminated.
//   generate_crowded FAMILY LINES DISTINCT [SEED] > file
// FAMILY: urls (shop URLs that differ in a 10-digit id), subscribers (numbered addresses at one
// long domain), paths (numbered archive paths), records (fixed-width CSV records), mixed (the
// four in turn), onebucket (64-byte keys that differ only in bytes the hash never reads).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ShuffledIds.h"

namespace {

// A different number below `limit` (a power of ten) for every i below it: the factor is prime
// to 10.
uint64_t Spread(uint64_t i, uint64_t limit) {
  return (i * 7919u + 12345u) % limit;
}

std::string Printed(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Url(uint64_t i) {
  return Printed("https://shop.example.com/catalog/item?ref=newsletter&id=%010llu",
                 static_cast<unsigned long long>(Spread(i, 10000000000ull)));
}

std::string Subscriber(uint64_t i) {
  return Printed(
      "newsletter.subscriber.%08llu@mail.customer-services.regional-example-holdings.com",
      static_cast<unsigned long long>(Spread(i, 100000000ull)));
}

std::string ArchivePath(uint64_t i) {
  return Printed("/srv/archive/scanned-documents/2023/batch-%04llu/page-%06llu.tif",
                 static_cast<unsigned long long>(i / 1000), static_cast<unsigned long long>(i));
}

std::string Record(uint64_t i) {
  const uint64_t n = Spread(i, 10000000000ull);
  return Printed(
      "%010llu,SKU-%06llu,2024-%02llu-%02llu,%07llu.%02llu,EUR,WAREHOUSE-NORTH",
      static_cast<unsigned long long>(n), static_cast<unsigned long long>(n % 1000000),
      static_cast<unsigned long long>(1 + n % 12), static_cast<unsigned long long>(1 + n % 28),
      static_cast<unsigned long long>(n % 10000000), static_cast<unsigned long long>(n % 100));
}

// 64 bytes: the hash reads positions 0, 3, ..., 60, which are all 'k'; i is spelled in the first
// unread positions, the others hold letters drawn from i.
std::string OneBucket(uint64_t i) {
  std::string key(64, 'k');
  uint64_t number = i;
  uint64_t state = i;
  for (int position = 1; position < 64; ++position) {
    if (position % 3 == 0 && position <= 60) continue;
    const uint64_t digit = number > 0 ? number % 26 : SplitMix(state) % 26;
    number /= 26;
    key[static_cast<std::size_t>(position)] = static_cast<char>('a' + digit);
  }
  return key;
}

std::string Line(const char* family, uint64_t i) {
  if (std::strcmp(family, "urls") == 0) return Url(i);
  if (std::strcmp(family, "subscribers") == 0) return Subscriber(i);
  if (std::strcmp(family, "paths") == 0) return ArchivePath(i);
  if (std::strcmp(family, "records") == 0) return Record(i);
  if (std::strcmp(family, "onebucket") == 0) return OneBucket(i);
  switch (i % 4) {  // mixed
    case 0:
      return Url(i / 4);
    case 1:
      return Subscriber(i / 4);
    case 2:
      return ArchivePath(i / 4);
    default:
      return Record(i / 4);
  }
}

bool KnownFamily(const char* family) {
  for (const char* known : {"urls", "subscribers", "paths", "records", "mixed", "onebucket"})
    if (std::strcmp(family, known) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || !KnownFamily(argv[1])) {
    std::fprintf(stderr,
                 "usage: %s urls|subscribers|paths|records|mixed|onebucket LINES DISTINCT [SEED]\n",
                 argv[0]);
    return 2;
  }
  const char* family = argv[1];
  const uint64_t lines = std::strtoull(argv[2], nullptr, 10);
  const uint64_t distinct = std::strtoull(argv[3], nullptr, 10);
  uint64_t state = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  if (distinct == 0 || distinct > lines || lines > UINT32_MAX) {
    std::fprintf(stderr, "DISTINCT must be between 1 and LINES\n");
    return 2;
  }
  const std::vector<uint32_t> order = ShuffledIds(lines, distinct, state);

  std::string out;
  for (uint32_t id : order) {
    out += Line(family, id);
    out += '\n';
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
