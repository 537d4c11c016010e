#include "linetools/engine/KeyRanges.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

#include "linetools/engine/BucketParts.h"

namespace lineengine {

namespace {

// Fewer samples than this a range divide a crowded bucket no better than chance.
constexpr std::size_t kSamplesPerPart = 64;
// Places a file is sampled at, and the bytes read at each.
constexpr std::uint64_t kSamplePlaces = 256;
constexpr std::size_t kSampleWindow = std::size_t{8} << 10;

// Whether equal ranges of buckets give each part about its share of the samples, give or take
// an eighth: then a key's part needs no more than its bucket.
bool EvenOverBucketRanges(const std::vector<std::string>& samples, int parts) {
  std::vector<std::size_t> shares(static_cast<std::size_t>(parts));
  for (const std::string& sample : samples)
    ++shares[static_cast<std::size_t>(PartOfKey(sample, parts))];
  const std::size_t even = samples.size() / static_cast<std::size_t>(parts);
  return std::all_of(shares.begin(), shares.end(), [even](std::size_t share) {
    return share * 8 >= even * 7 && share * 8 <= even * 9;
  });
}

}  // namespace

KeyRanges::KeyRanges(std::vector<std::string> samples, int parts) {
  if (parts < 2) return;
  if (samples.size() < kSamplesPerPart * static_cast<std::size_t>(parts) ||
      EvenOverBucketRanges(samples, parts)) {
    for (int part = 1; part < parts; ++part) {
      const auto first =
          (static_cast<std::int64_t>(part) * THashTable::MaxBucketCount + parts - 1) / parts;
      bounds_.push_back({static_cast<int>(first), {}});
    }
    return;
  }
  std::vector<Bound> sorted;
  sorted.reserve(samples.size());
  for (std::string& sample : samples)
    sorted.push_back({THashTableBig::BucketOf(sample), std::move(sample)});
  const auto before = [](const Bound& a, const Bound& b) {
    return a.bucket != b.bucket ? a.bucket < b.bucket : TBucket::CompareStrings(a.key, b.key) < 0;
  };
  std::sort(sorted.begin(), sorted.end(), before);
  for (int part = 1; part < parts; ++part) {
    Bound& bound =
        sorted[sorted.size() * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts)];
    // Copies of one key may fill several ranges' share: the ranges after it stay empty.
    if (bounds_.empty() || before(bounds_.back(), bound)) bounds_.push_back(std::move(bound));
  }
}

std::vector<std::string> SampleLinesOfFile(int fd, std::uint64_t size, std::size_t count) {
  std::vector<std::string> samples;
  const std::size_t perPlace = (count + kSamplePlaces - 1) / kSamplePlaces;
  std::string window(kSampleWindow, '\0');
  for (std::uint64_t place = 0; place < kSamplePlaces; ++place) {
    const std::uint64_t offset = size * place / kSamplePlaces;
    const ssize_t got = pread(fd, window.data(), window.size(), static_cast<off_t>(offset));
    if (got <= 0) break;
    const std::string_view text(window.data(), static_cast<std::size_t>(got));
    // A window that starts inside a line skips to the next one.
    std::size_t start = offset == 0 ? 0 : text.find('\n');
    if (start == std::string_view::npos) continue;
    if (offset != 0) ++start;
    for (std::size_t taken = 0; taken < perPlace;) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) break;
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty()) {
        samples.emplace_back(line);
        ++taken;
      }
      start = end + 1;
    }
  }
  return samples;
}

}  // namespace lineengine
