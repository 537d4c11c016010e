// Lowers one of this process's resource limits while the object lives, so that a window test can
// make a save meet a full disk or a run meet the end of memory, whoever runs it (root included).
#pragma once

#include <csignal>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

class ResourceLimit {
 public:
  ResourceLimit(int resource, rlim_t soft) : resource_(resource) {
    if (getrlimit(resource, &previous_) != 0) return;
    rlimit lowered = previous_;
    lowered.rlim_cur = soft;
    // A write past the file-size limit then fails with EFBIG instead of ending the process.
    if (resource == RLIMIT_FSIZE) previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    set_ = setrlimit(resource, &lowered) == 0;
  }
  ~ResourceLimit() {
    if (set_) setrlimit(resource_, &previous_);
    if (resource_ == RLIMIT_FSIZE) std::signal(SIGXFSZ, previousHandler_);
  }
  ResourceLimit(const ResourceLimit&) = delete;
  ResourceLimit& operator=(const ResourceLimit&) = delete;

  bool Set() const { return set_; }

  // The address space the process uses now: a limit some way above it leaves room for the
  // window's own work but none for a large allocation.
  static rlim_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  }

 private:
  int resource_;
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool set_ = false;
};

#if defined(__has_feature)
#define CORVANE_HAS_FEATURE(feature) __has_feature(feature)
#else
#define CORVANE_HAS_FEATURE(feature) 0
#endif

// Whether this build runs under the address sanitizer, whose own memory map ignores such limits.
#if defined(__SANITIZE_ADDRESS__) || CORVANE_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Whether this build runs under the thread sanitizer, whose shadow memory counts in a run's
// resident size and needs more address space than such a limit leaves.
#if defined(__SANITIZE_THREAD__) || CORVANE_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

}  // namespace testsupport
