// Memory by whole pages: every byte asked for is there, zero, and its own, whatever the size is
// next to the huge page size, and discarded pages read as zero again.
#include "os/PageMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace os {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool AllZero(const char* data, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i)
    if (data[i] != 0) return false;
  return true;
}

TEST(PageMemory, GivesEveryByteZeroedAndApartFromOtherMappings) {
  const std::size_t sizes[] = {
      1, 4096, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 3 * kMiB + 4095, 17 * kMiB};
  std::vector<PageMemory> held;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    PageMemory memory(size);
    ASSERT_EQ(memory.Size(), size);
    ASSERT_NE(memory.Data(), nullptr);
    EXPECT_TRUE(AllZero(memory.Data(), size));
    std::memset(memory.Data(), static_cast<int>(held.size() + 1), size);
    held.push_back(std::move(memory));
  }
  // Each region kept its own bytes: none was placed over what another one still uses.
  for (std::size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    const char* data = held[i].Data();
    const auto mark = static_cast<char>(i + 1);
    EXPECT_EQ(data[0], mark);
    EXPECT_EQ(data[sizes[i] / 2], mark);
    EXPECT_EQ(data[sizes[i] - 1], mark);
    for (std::size_t j = 0; j < held.size(); ++j) {
      if (j == i) continue;
      const char* other = held[j].Data();
      EXPECT_TRUE(std::less_equal<>()(data + sizes[i], other) ||
                  std::less_equal<>()(other + sizes[j], data));
    }
  }
}

TEST(PageMemory, DiscardZeroesOnlyTheWholePagesInside) {
  const std::size_t page = PageSize();
  PageMemory memory(4 * kMiB);
  std::memset(memory.Data(), 7, memory.Size());
  const std::size_t offset = 2 * kMiB - page / 2;
  memory.Discard(offset, 3 * page);
  EXPECT_EQ(memory.Data()[offset], 7);
  EXPECT_TRUE(AllZero(memory.Data() + offset + page / 2, 2 * page));
  EXPECT_EQ(memory.Data()[offset + 3 * page - 1], 7);
  EXPECT_EQ(memory.Data()[memory.Size() - 1], 7);
}

}  // namespace
}  // namespace os
