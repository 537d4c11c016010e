// A fixed number of records in memory straight from the system, which comes zeroed and in huge
// pages: cheaper to touch first than the allocator's small pages, and reached at random with
// fewer page walks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "os/PageMemory.h"

namespace os {

// T must be a record that all-zero bytes make and that needs no destructor.
template <typename T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  PageArray() = default;
  explicit PageArray(std::size_t count)
      : memory_(std::max<std::size_t>(count, 1) * sizeof(T)), count_(count) {}
  PageArray(PageArray&& other) noexcept
      : memory_(std::move(other.memory_)), count_(std::exchange(other.count_, 0)) {}
  PageArray& operator=(PageArray&& other) noexcept {
    if (this != &other) {
      memory_ = std::move(other.memory_);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  T* Data() const { return reinterpret_cast<T*>(memory_.Data()); }
  T& operator[](std::size_t i) const { return Data()[i]; }
  std::size_t Size() const { return count_; }
  T* begin() const { return Data(); }
  T* end() const { return Data() + count_; }

 private:
  PageMemory memory_;
  std::size_t count_ = 0;
};

}  // namespace os
