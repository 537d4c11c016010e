// The keyword test: at each byte position of a line, one bit test per length class of keyword
// rules out nearly all keywords at once; only the keywords whose chosen bytes hash to a set bit
// are compared in full.
#include "linetools/core/KeywordSet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace linecore {

namespace {

constexpr int kSlotBits = 16;
constexpr std::size_t kMaxGram = 4;

// The `length` bytes (1 to 4) at `bytes` as one number.
inline std::uint32_t GramAt(const char* bytes, std::size_t length) {
  if (length == kMaxGram) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return value;
}

inline std::uint32_t SlotOf(std::uint32_t gram) {
  return (gram * 0x9E3779B1u) >> (32 - kSlotBits);
}

}  // namespace

KeywordSet::KeywordSet(const std::vector<std::string>& keywords) {
  // Only one of several equal keywords can make a difference.
  std::unordered_set<std::string_view> seen;
  for (const std::string& keyword : keywords)
    if (!keyword.empty() && seen.insert(keyword).second) keywords_.push_back(keyword);
  std::vector<std::uint32_t> sharing(std::size_t{1} << kSlotBits, 0);
  for (std::uint32_t k = 0; k < keywords_.size(); ++k) {
    const std::string& keyword = keywords_[k];
    const std::size_t length = std::min(keyword.size(), kMaxGram);
    // Keywords that share their leading bytes would all be compared wherever those bytes occur.
    // Offsets are held in 32 bits: the bytes of a longer keyword are chosen from its first 4 GiB.
    const std::size_t searched = std::min<std::size_t>(keyword.size(), UINT32_MAX);
    std::uint32_t offset = 0;
    std::uint32_t gram = GramAt(keyword.data(), length);
    for (std::uint32_t at = 1; at + length <= searched; ++at) {
      const std::uint32_t candidate = GramAt(keyword.data() + at, length);
      if (sharing[SlotOf(candidate)] < sharing[SlotOf(gram)]) {
        gram = candidate;
        offset = at;
      }
    }
    ++sharing[SlotOf(gram)];
    classes_[length - 1].entries.push_back(Entry{SlotOf(gram), gram, k, offset});
  }

  for (LengthClass& lengthClass : classes_) {
    if (lengthClass.entries.empty()) continue;
    std::vector<Entry>& entries = lengthClass.entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    lengthClass.filter.assign(std::size_t{1} << (kSlotBits - 6), 0);
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
      const std::uint32_t slot = entries[e].slot;
      if (e == 0 || entries[e - 1].slot != slot) lengthClass.firstEntry.push_back(e);
      lengthClass.filter[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    }
    lengthClass.firstEntry.push_back(static_cast<std::uint32_t>(entries.size()));
    std::uint32_t setBits = 0;
    for (const std::uint64_t word : lengthClass.filter) {
      lengthClass.setBitsBefore.push_back(setBits);
      setBits += static_cast<std::uint32_t>(std::popcount(word));
    }
  }
}

bool KeywordSet::MatchesAt(std::string_view line, std::size_t position,
                           const LengthClass& lengthClass, std::uint32_t slot,
                           std::uint32_t gram) const {
  const std::uint64_t word = lengthClass.filter[slot >> 6];
  const std::uint64_t below = (std::uint64_t{1} << (slot & 63)) - 1;
  const std::uint32_t rank = lengthClass.setBitsBefore[slot >> 6] +
                             static_cast<std::uint32_t>(std::popcount(word & below));
  for (std::uint32_t e = lengthClass.firstEntry[rank]; e < lengthClass.firstEntry[rank + 1]; ++e) {
    const Entry& entry = lengthClass.entries[e];
    if (entry.gram != gram || entry.offset > position) continue;
    const std::size_t start = position - entry.offset;
    const std::string& keyword = keywords_[entry.keyword];
    if (keyword.size() <= line.size() - start &&
        std::memcmp(line.data() + start, keyword.data(), keyword.size()) == 0)
      return true;
  }
  return false;
}

bool KeywordSet::OccursIn(std::string_view line) const {
  const char* bytes = line.data();
  const std::size_t length = line.size();
  for (std::size_t gramLength = 1; gramLength <= kMaxGram; ++gramLength) {
    const LengthClass& lengthClass = classes_[gramLength - 1];
    if (lengthClass.entries.empty()) continue;
    for (std::size_t position = 0; position + gramLength <= length; ++position) {
      const std::uint32_t gram = GramAt(bytes + position, gramLength);
      const std::uint32_t slot = SlotOf(gram);
      if ((lengthClass.filter[slot >> 6] >> (slot & 63) & 1) &&
          MatchesAt(line, position, lengthClass, slot, gram))
        return true;
    }
  }
  return false;
}

}  // namespace linecore
