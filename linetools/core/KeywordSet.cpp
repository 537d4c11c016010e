// The keyword test: at each byte position, one bit test per length class of keyword rules out
// nearly all keywords at once; only the keywords whose chosen bytes hash to a set bit are
// compared in full.
#include "linetools/core/KeywordSet.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

namespace linecore {

namespace {

constexpr int kSlotBits = 16;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
constexpr std::size_t kMaxGram = 4;
constexpr std::size_t kStop = std::numeric_limits<std::size_t>::max();
constexpr unsigned kMostSharers = std::numeric_limits<std::uint8_t>::max();
// Enough of a text to tell its common bytes, in about a millisecond.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;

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

// The 8 bytes at `bytes`, or the `size` bytes there when fewer, as one number.
inline std::uint64_t WordAt(const char* bytes, std::size_t size) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, std::min<std::size_t>(size, 8));
  return value;
}

inline std::uint64_t LowBytesMask(std::size_t bytes) {
  return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
}

inline std::uint32_t SlotOf(std::uint32_t gram) {
  return (gram * 0x9E3779B1u) >> (32 - kSlotBits);
}

inline bool InFilter(const std::uint64_t* filter, std::uint32_t slot) {
  return filter[slot >> 6] >> (slot & 63) & 1;
}

// The baseline processor has no instruction for it, and the library's routine is a call per
// candidate position: these few operations cost less.
inline std::uint32_t SetBitsIn(std::uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555u;
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::uint32_t>((word * 0x0101010101010101u) >> 56);
}

inline bool IsBreak(char c) {
  return c == '\n' || c == '\r';
}

// Trimming takes off the bytes up to 0x20.
inline bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

std::size_t LineEndFrom(std::string_view text, std::size_t position) {
  while (position < text.size() && !IsBreak(text[position])) ++position;
  return position;
}

bool NonBlankBefore(std::string_view text, std::size_t position) {
  for (; position > 0 && !IsBreak(text[position - 1]); --position)
    if (!IsBlank(text[position - 1])) return true;
  return false;
}

bool NonBlankIn(std::string_view text, std::size_t from, std::size_t to) {
  for (; from < to; ++from)
    if (!IsBlank(text[from])) return true;
  return false;
}

}  // namespace

KeywordSet::KeywordSet(const std::vector<std::string>& keywords, std::string_view sample) {
  // Only one of several equal keywords can make a difference.
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> distinct;
  for (const std::string& keyword : keywords)
    if (!keyword.empty() && seen.insert(keyword).second) distinct.push_back(keyword);
  // How many keywords chose the bytes of each slot, counted only where a bit says the slot was
  // written, so that a few keywords do not pay for clearing every slot. Past a few hundred
  // sharers a slot is as bad as can be: the count stops there and stays small in the cache.
  std::vector<std::uint64_t> shared(kSlots / 64, 0);
  const auto sharing = std::make_unique_for_overwrite<std::uint8_t[]>(kSlots);
  const auto sharingOf = [&](std::uint32_t slot) {
    return InFilter(shared.data(), slot) ? unsigned{sharing[slot]} : 0u;
  };
  // How often the sample holds the four bytes of each slot: a keyword's bytes that are common in
  // the text would be compared at every occurrence.
  sample = sample.substr(0, kSampleBytes);
  std::vector<std::uint32_t> inSample(sample.empty() ? 0 : kSlots, 0);
  for (std::size_t at = 0; at + kMaxGram <= sample.size(); ++at)
    ++inSample[SlotOf(GramAt(sample.data() + at, kMaxGram))];
  // The compares a keyword's bytes would cost: each occurrence compares every keyword there.
  const auto cost = [&](std::uint32_t gram) {
    const std::uint32_t slot = SlotOf(gram);
    const std::uint64_t occurrences = inSample.empty() ? 0 : inSample[slot];
    return (occurrences + 1) * (sharingOf(slot) + 1);
  };
  std::vector<std::uint32_t> slots[kMaxGram];
  for (const std::string_view keyword : distinct) {
    const std::size_t length = std::min(keyword.size(), kMaxGram);
    // Keywords that share their leading bytes would all be compared wherever those bytes occur.
    // Offsets are held in 32 bits: the bytes of a longer keyword are chosen from its first 4 GiB.
    const std::size_t searched = std::min<std::size_t>(keyword.size(), UINT32_MAX);
    std::uint32_t offset = 0;
    std::uint32_t gram = GramAt(keyword.data(), length);
    for (std::uint32_t at = 1; at + length <= searched; ++at) {
      const std::uint32_t candidate = GramAt(keyword.data() + at, length);
      if (cost(candidate) < cost(gram)) {
        gram = candidate;
        offset = at;
      }
    }
    const std::uint32_t slot = SlotOf(gram);
    sharing[slot] = static_cast<std::uint8_t>(std::min(sharingOf(slot) + 1, kMostSharers));
    shared[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    const bool holdsBreak = keyword.find_first_of("\r\n") != std::string_view::npos;
    const std::size_t tailAt = keyword.size() > 8 ? keyword.size() - 8 : 0;
    classes_[length - 1].entries.push_back(
        Entry{bytes_.size(), keyword.size(), WordAt(keyword.data(), keyword.size()),
              WordAt(keyword.data() + tailAt, keyword.size()), gram, offset, holdsBreak,
              IsBlank(keyword.front()), IsBlank(keyword.back())});
    bytes_ += keyword;
    slots[length - 1].push_back(SlotOf(gram));
  }

  for (std::size_t c = 0; c < kMaxGram; ++c) {
    LengthClass& lengthClass = classes_[c];
    if (lengthClass.entries.empty()) continue;
    // Entries in slot order, counted into the slots' ranges.
    std::vector<std::uint32_t> order(lengthClass.entries.size());
    for (std::uint32_t e = 0; e < order.size(); ++e) order[e] = e;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return slots[c][a] < slots[c][b]; });
    std::vector<Entry> entries;
    lengthClass.filter.assign(kSlots / 64, 0);
    for (const std::uint32_t e : order) {
      const std::uint32_t slot = slots[c][e];
      if (!InFilter(lengthClass.filter.data(), slot)) {
        lengthClass.filter[slot >> 6] |= std::uint64_t{1} << (slot & 63);
        lengthClass.firstEntry.push_back(static_cast<std::uint32_t>(entries.size()));
      }
      entries.push_back(lengthClass.entries[e]);
    }
    lengthClass.firstEntry.push_back(static_cast<std::uint32_t>(entries.size()));
    lengthClass.entries = std::move(entries);
    lengthClass.setBitsBefore.resize(kSlots / 64);
    std::uint32_t setBits = 0;
    for (std::size_t word = 0; word < kSlots / 64; ++word) {
      lengthClass.setBitsBefore[word] = setBits;
      setBits += SetBitsIn(lengthClass.filter[word]);
    }
  }
}

bool KeywordSet::Matches(const Entry& entry, const char* text, std::size_t room,
                         const char* keywordBytes) {
  if (room < 8 || entry.size > 16)
    return std::memcmp(text, keywordBytes + entry.at, entry.size) == 0;
  const std::uint64_t mask = LowBytesMask(entry.size);
  if ((WordAt(text, 8) & mask) != entry.head) return false;
  return entry.size <= 8 || WordAt(text + entry.size - 8, 8) == entry.tail;
}

template <typename Accept>
void KeywordSet::FindMatches(std::string_view text, Accept&& accept) const {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  const char* keywordBytes = bytes_.data();
  for (std::size_t gramLength = 1; gramLength <= kMaxGram; ++gramLength) {
    const LengthClass& lengthClass = classes_[gramLength - 1];
    if (lengthClass.entries.empty()) continue;
    const std::uint64_t* filter = lengthClass.filter.data();
    // 0 when no keyword that matches at `position` is accepted, else where to go on from.
    const auto matchAt = [&](std::size_t position) -> std::size_t {
      const std::uint32_t gram = GramAt(bytes + position, gramLength);
      const std::uint32_t slot = SlotOf(gram);
      const std::uint64_t filterWord = filter[slot >> 6];
      if ((filterWord >> (slot & 63) & 1) == 0) return 0;
      const std::uint32_t setBit = lengthClass.setBitsBefore[slot >> 6] +
                                   SetBitsIn(filterWord & ((std::uint64_t{1} << (slot & 63)) - 1));
      for (std::uint32_t e = lengthClass.firstEntry[setBit]; e < lengthClass.firstEntry[setBit + 1];
           ++e) {
        const Entry& entry = lengthClass.entries[e];
        if (entry.gram != gram || entry.offset > position) continue;
        const std::size_t start = position - entry.offset;
        if (entry.size > size - start || !Matches(entry, bytes + start, size - start, keywordBytes))
          continue;
        if (const std::size_t next = accept(entry, start)) return next;
      }
      return 0;
    };
    std::size_t position = 0;
    while (position + gramLength <= size) {
      std::size_t positions = 1;
      if (gramLength == kMaxGram && position + 8 <= size) {
        // The four bytes at each of five positions from one load: most of a text is passed over
        // five positions to a test, each test free of the others.
        std::uint64_t word;
        std::memcpy(&word, bytes + position, sizeof word);
        positions = 5;
        // Joined bitwise, so that the five tests need no branch between them.
        const auto hit = [&](int shift) {
          return static_cast<unsigned>(
              InFilter(filter, SlotOf(static_cast<std::uint32_t>(word >> shift))));
        };
        if ((hit(0) | hit(8) | hit(16) | hit(24) | hit(32)) == 0) {
          position += positions;
          continue;
        }
      }
      std::size_t next = 0;
      for (std::size_t at = position; at < position + positions && next == 0; ++at)
        next = matchAt(at);
      if (next == kStop) return;
      position = next != 0 ? next : position + positions;
    }
  }
}

bool KeywordSet::OccursIn(std::string_view line) const {
  bool occurs = false;
  FindMatches(line, [&](const Entry&, std::size_t) {
    occurs = true;
    return kStop;
  });
  return occurs;
}

void KeywordSet::FindLinesWithKeywords(std::string_view text,
                                       std::vector<std::size_t>& lineEnds) const {
  lineEnds.clear();
  int classes = 0;
  for (const LengthClass& lengthClass : classes_) classes += !lengthClass.entries.empty();
  FindMatches(text, [&](const Entry& entry, std::size_t start) -> std::size_t {
    if (entry.holdsBreak) return 0;
    const std::size_t end = start + entry.size;
    const std::size_t lineEnd = LineEndFrom(text, end);
    if ((entry.blankAtStart && !NonBlankBefore(text, start)) ||
        (entry.blankAtEnd && !NonBlankIn(text, end, lineEnd)))
      return 0;
    lineEnds.push_back(lineEnd);
    // The rest of the line can change nothing.
    return lineEnd;
  });
  // Each class finds its lines in order, but not in order with the others.
  if (classes > 1) {
    std::sort(lineEnds.begin(), lineEnds.end());
    lineEnds.erase(std::unique(lineEnds.begin(), lineEnds.end()), lineEnds.end());
  }
}

}  // namespace linecore
