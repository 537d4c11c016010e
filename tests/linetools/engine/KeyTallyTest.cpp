// A share's tally at the edge of what its entries hold: a key of 4 GiB - 1 bytes is held whole,
// a longer one is refused with the table's error instead of being cut to its low 32 bits.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "linetools/engine/KeyTally.h"

namespace {

using lineengine::KeyTally;
using lineengine::RunKind;
using lineengine::RunRequest;

// Anonymous pages never touched: the address space of a huge key at no memory.
class UntouchedBytes {
 public:
  explicit UntouchedBytes(std::size_t size) : size_(size) {
    void* data =
        mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data != MAP_FAILED) data_ = static_cast<const char*>(data);
  }
  ~UntouchedBytes() {
    if (data_) munmap(const_cast<char*>(data_), size_);
  }
  UntouchedBytes(const UntouchedBytes&) = delete;
  UntouchedBytes& operator=(const UntouchedBytes&) = delete;
  const char* Data() const { return data_; }

 private:
  std::size_t size_;
  const char* data_ = nullptr;
};

struct HugeKeyCase {
  const char* name;
  std::uint64_t size;
  bool sifting;  // a key of the files sift-file sifts by, else a line
  bool stable;   // the line's bytes outlive the tally, else they would be copied
  bool held;
};

TEST(KeyTallyTest, KeysUpTo4GiBMinusOneAreHeldAndLongerOnesRefused) {
  constexpr std::uint64_t kLongest = UINT32_MAX;
  const UntouchedBytes bytes(kLongest + 1);
  if (!bytes.Data()) GTEST_SKIP() << "no address space for a 4 GiB key";
  const HugeKeyCase cases[] = {
      {"longest line", kLongest, false, true, true},
      {"line one byte longer", kLongest + 1, false, true, false},
      {"line one byte longer, copied", kLongest + 1, false, false, false},
      {"sifting key one byte longer", kLongest + 1, true, false, false},
  };
  for (const HugeKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunRequest request;
    request.kind = c.sifting ? RunKind::SiftFile : RunKind::Uniq;
    request.order = lineengine::Order::Input;
    KeyTally tally(request, true);
    const std::string_view key(bytes.Data(), c.size);
    // The tally holds nothing of this hash, so the key's bytes are never read.
    constexpr std::uint64_t kHash = 0x123456789ABCDEF0;
    const auto add = [&] {
      if (c.sifting) {
        tally.AddSiftKey(key, kHash);
      } else {
        tally.AddLine({0, 0, {key, key}, kHash}, c.stable);
      }
      tally.Finish();
    };
    if (!c.held) {
      try {
        add();
        ADD_FAILURE() << "the key was taken";
      } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "Key too long for the hash table");
      }
      continue;
    }
    add();
    ASSERT_EQ(tally.ResultCount(), 1u);
    EXPECT_EQ(tally.Result(0).shown.data(), key.data());
    EXPECT_EQ(tally.Result(0).shown.size(), key.size());
    EXPECT_EQ(tally.Result(0).count, 1u);
  }
}

}  // namespace
