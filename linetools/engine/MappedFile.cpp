// The mapping and the bus-error handler that turns a read past a shortened file's end into a
// failure that names the file.
#include "linetools/engine/MappedFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "linetools/core/LineList.h"
#include "os/FileError.h"

namespace lineengine {
namespace {

// The mappings the handler knows; a run maps one or two files at once.
struct GuardedRange {
  std::atomic<const char*> begin{nullptr};
  std::atomic<std::size_t> size{0};
  std::atomic<const std::string*> message{nullptr};
};
std::array<GuardedRange, 8> guardedRanges;

void OnBusError(int, siginfo_t* info, void*) {
  const char* at = static_cast<const char*>(info->si_addr);
  for (const GuardedRange& range : guardedRanges) {
    const char* begin = range.begin.load();
    if (begin == nullptr || at < begin || at >= begin + range.size.load()) continue;
    const std::string* message = range.message.load();
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message->data(), message->size());
    _exit(1);
  }
  // Not a mapping of ours: the fault comes again on return and takes its default course.
  std::signal(SIGBUS, SIG_DFL);
}

void InstallHandlerOnce() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

// -1 when every slot is taken: the mapping then works unguarded.
int Guard(const char* begin, std::size_t size, const std::string* message) {
  InstallHandlerOnce();
  for (std::size_t slot = 0; slot < guardedRanges.size(); ++slot) {
    GuardedRange& range = guardedRanges[slot];
    const char* empty = nullptr;
    // Claimed with a placeholder first, so the handler never sees a range without its message.
    if (!range.begin.compare_exchange_strong(empty, reinterpret_cast<const char*>(1))) continue;
    range.size.store(0);
    range.message.store(message);
    range.size.store(size);
    range.begin.store(begin);
    return static_cast<int>(slot);
  }
  return -1;
}

}  // namespace

MappedFile::MappedFile(int fd, std::size_t size, const std::string& name) : size_(size) {
  if (size_ == 0) return;
  void* data = mmap(nullptr, Padded(), PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) throw os::FileError::CannotRead(name, errno);
  data_ = static_cast<char*>(data);
  cutShortMessage_ = "linetool: Cannot read file " + name +
                     ": the file was cut short by another program while it was read\n";
  guardSlot_ = Guard(data_, Padded(), &cutShortMessage_);
}

MappedFile::~MappedFile() {
  if (guardSlot_ >= 0) {
    GuardedRange& range = guardedRanges[static_cast<std::size_t>(guardSlot_)];
    range.size.store(0);
    range.begin.store(nullptr);
  }
  if (data_) munmap(data_, Padded());
}

std::size_t MappedFile::Padded() const {
  return linecore::LineList::PaddedSize(size_);
}

}  // namespace lineengine
