// The allocator of bucket blocks: large chunks cut in size classes with free lists.
#pragma once

#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "os/PageMemory.h"

namespace hashtable_detail {

// Dropping everything at once is what makes Clear and destruction of a full table cheap.
class BlockArena {
 public:
  BlockArena() = default;
  BlockArena(const BlockArena&) = delete;
  BlockArena& operator=(const BlockArena&) = delete;

  // At least `bytes`, 16-byte aligned; `granted` receives the usable size.
  void* Allocate(std::size_t bytes, std::size_t& granted);
  void Release(void* memory, std::size_t granted);
  void ReleaseAll();

 private:
  static constexpr int kSmallClasses = 64;  // 16 to 1024 bytes in steps of 16
  static constexpr int kClasses = kSmallClasses + 4 * 10;
  static constexpr std::size_t kLargest = std::size_t{1} << 20;  // larger ones are mapped alone

  static int ClassOf(std::size_t bytes);
  static std::size_t ClassSize(int sizeClass);
  void* Carve(std::size_t bytes);

  std::vector<os::PageMemory> chunks_;
  std::unordered_map<void*, os::PageMemory> large_;
  std::array<void*, kClasses> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace hashtable_detail
