/*
 * Assigns each key to one rank, either by its bucket part or by its place among sorted splitters.
 * SplittersOf derives those splitters from samples pooled across all ranks, and must be called by
 * every rank together. Each rank sorts the same pooled list, so all reach the same splitters and
 * agree on owners without another exchange.
 */
#include "linetools/engine/cluster/KeyOwners.h"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "linetools/engine/BucketParts.h"

namespace linecluster {

KeyOwners KeyOwners::ByBucket(int ranks) {
  KeyOwners owners;
  owners.ranks_ = ranks;
  return owners;
}

// The splitters must be in ascending order for the binary search in OwnerOf. With "g" and "p"
// there are three ranks: "a" goes to 0, "g" to 1 and "z" to 2.
KeyOwners KeyOwners::BySplitters(std::vector<std::string> splitters) {
  KeyOwners owners;
  owners.ranks_ = static_cast<int>(splitters.size()) + 1;
  owners.sorted_ = true;
  owners.splitters_ = std::move(splitters);
  return owners;
}

int KeyOwners::OwnerOf(std::string_view key) const {
  if (!sorted_) return lineengine::PartOfKey(key, ranks_);
  // Keys equal to a splitter go above it, so that every copy of a key meets on one rank.
  return static_cast<int>(std::upper_bound(splitters_.begin(), splitters_.end(), key,
                                           [](std::string_view a, const std::string& b) {
                                             return a < std::string_view(b);
                                           }) -
                          splitters_.begin());
}

std::vector<std::string> SplittersOf(const Ranks& ranks, const std::vector<std::string>& samples) {
  // Each sample as its size in 4 bytes, then its bytes.
  std::string packed;
  for (const std::string& sample : samples) {
    const auto size = static_cast<std::uint32_t>(sample.size());
    packed.append(reinterpret_cast<const char*>(&size), 4).append(sample);
  }
  const int mine = static_cast<int>(packed.size());
  std::vector<int> sizes(static_cast<std::size_t>(ranks.Count()));
  MPI_Allgather(&mine, 1, MPI_INT, sizes.data(), 1, MPI_INT, MPI_COMM_WORLD);
  std::vector<int> offsets(sizes.size());
  int total = 0;
  // Sizes 10, 0 and 7 give offsets 0, 10 and 10 and a total of 17.
  for (std::size_t r = 0; r < sizes.size(); ++r) {
    offsets[r] = total;
    total += sizes[r];
  }
  std::string all(static_cast<std::size_t>(total), '\0');
  MPI_Allgatherv(packed.data(), mine, MPI_BYTE, all.data(), sizes.data(), offsets.data(), MPI_BYTE,
                 MPI_COMM_WORLD);
  std::vector<std::string> every;
  for (std::size_t at = 0; at + 4 <= all.size();) {
    std::uint32_t size;
    // Copied out because a size can start at any byte offset, not just an aligned one.
    std::memcpy(&size, all.data() + at, 4);
    every.push_back(all.substr(at + 4, size));
    at += 4 + size;
  }
  std::sort(every.begin(), every.end());
  std::vector<std::string> splitters;
  // Without samples the list is empty, and BySplitters then gives every key to rank 0.
  if (every.empty()) return splitters;
  // Takes evenly spaced samples: 10 samples on 4 ranks give indexes 2, 5 and 7. Repeated samples
  // can yield equal splitters, and the rank between two equal ones gets no keys.
  for (int r = 1; r < ranks.Count(); ++r)
    splitters.push_back(every[every.size() * static_cast<std::size_t>(r) /
                              static_cast<std::size_t>(ranks.Count())]);
  return splitters;
}

}  // namespace linecluster
