// The keyword test: at each byte position of a line, one bit test per length class of keyword
// start rules out nearly all keywords at once; only the keywords whose leading bytes hash to a
// set bit are compared in full.
#include "KeywordSet.h"

#include <algorithm>
#include <cstring>

namespace linetools {

namespace {

constexpr int kSlotBits = 16;
constexpr std::size_t kMaxGram = 4;

// The first `gram` bytes at `bytes` (1 to 4 of them) as one number.
inline std::uint32_t Leading(const char* bytes, std::size_t gram) {
  if (gram == kMaxGram) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < gram; ++i)
    value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return value;
}

inline std::uint32_t SlotOf(std::uint32_t leading) {
  return (leading * 0x9E3779B1u) >> (32 - kSlotBits);
}

inline bool BitSet(const std::vector<std::uint64_t>& filter, std::uint32_t slot) {
  return (filter[slot >> 6] >> (slot & 63)) & 1;
}

}  // namespace

KeywordSet::KeywordSet(const std::vector<std::string>& keywords) {
  for (const std::string& keyword : keywords) {
    // Only one of several equal keywords can make a difference.
    if (keyword.empty() ||
        std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end())
      continue;
    keywords_.push_back(keyword);
  }
  for (std::uint32_t k = 0; k < keywords_.size(); ++k) {
    const std::size_t gram = std::min(keywords_[k].size(), kMaxGram);
    std::vector<std::uint64_t>& filter = filter_[gram - 1];
    if (filter.empty()) filter.assign(std::size_t{1} << (kSlotBits - 6), 0);
    const std::uint32_t slot = SlotOf(Leading(keywords_[k].data(), gram));
    filter[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    entries_[gram - 1].push_back(Entry{slot, k});
  }
  for (std::vector<Entry>& entries : entries_) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
  }
}

bool KeywordSet::MatchesAt(std::string_view line, std::size_t position, std::size_t gram,
                           std::uint32_t slot) const {
  const std::vector<Entry>& entries = entries_[gram - 1];
  auto it = std::lower_bound(entries.begin(), entries.end(), slot,
                             [](const Entry& entry, std::uint32_t s) { return entry.slot < s; });
  for (; it != entries.end() && it->slot == slot; ++it) {
    const std::string& keyword = keywords_[it->keyword];
    if (keyword.size() <= line.size() - position &&
        std::memcmp(line.data() + position, keyword.data(), keyword.size()) == 0)
      return true;
  }
  return false;
}

bool KeywordSet::OccursIn(std::string_view line) const {
  if (keywords_.empty()) return false;
  const char* bytes = line.data();
  const std::size_t length = line.size();
  for (std::size_t gram = 1; gram <= kMaxGram; ++gram) {
    const std::vector<std::uint64_t>& filter = filter_[gram - 1];
    if (filter.empty() || length < gram) continue;
    for (std::size_t position = 0; position + gram <= length; ++position) {
      const std::uint32_t slot = SlotOf(Leading(bytes + position, gram));
      if (BitSet(filter, slot) && MatchesAt(line, position, gram, slot)) return true;
    }
  }
  return false;
}

}  // namespace linetools
