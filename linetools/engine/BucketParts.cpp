#include "linetools/engine/BucketParts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "os/FileError.h"
#include "os/WriteAll.h"

namespace lineengine {

namespace {

// All parts' buffers together stay about this large, each between the bounds below.
constexpr std::size_t kBuffersTotal = std::size_t{64} << 20;
constexpr std::size_t kSmallestBuffer = std::size_t{64} << 10;
constexpr std::size_t kLargestBuffer = std::size_t{1} << 20;

}  // namespace

PartFiles::PartFiles(const TemporaryFolder& folder, const std::string& prefix, int parts)
    : parts_(static_cast<std::size_t>(parts)),
      bufferSize_(std::clamp(kBuffersTotal / static_cast<std::size_t>(parts), kSmallestBuffer,
                             kLargestBuffer)) {
  for (int i = 0; i < parts; ++i) {
    Part& part = parts_[static_cast<std::size_t>(i)];
    part.path = folder.FilePath(prefix + "-" + std::to_string(i));
    part.fd = open(part.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (part.fd < 0) throw os::FileError::CannotCreate(part.path);
    part.buffer.reserve(bufferSize_);
  }
}

PartFiles::~PartFiles() {
  for (Part& part : parts_)
    if (part.fd >= 0) close(part.fd);
}

void PartFiles::AddTo(int part, std::string_view key) {
  Part& target = parts_[static_cast<std::size_t>(part)];
  if (target.buffer.size() + key.size() + 1 > bufferSize_) Flush(target);
  target.buffer.insert(target.buffer.end(), key.begin(), key.end());
  target.buffer.push_back('\n');
  target.bytes += key.size() + 1;
  ++target.lines;
}

void PartFiles::AddRecord(int part, std::string_view head, std::string_view body) {
  Part& target = parts_[static_cast<std::size_t>(part)];
  const std::size_t size = head.size() + body.size();
  if (target.buffer.size() + size > bufferSize_) Flush(target);
  target.buffer.insert(target.buffer.end(), head.begin(), head.end());
  target.buffer.insert(target.buffer.end(), body.begin(), body.end());
  target.bytes += size;
  ++target.lines;
}

void PartFiles::Flush(Part& part) {
  const int error = os::WriteAll(part.fd, part.buffer.data(), part.buffer.size());
  if (error != 0) throw os::FileError::CannotWrite(part.path, error);
  part.buffer.clear();
}

void PartFiles::Finish() {
  for (Part& part : parts_) {
    Flush(part);
    part.buffer = {};
    const int fd = std::exchange(part.fd, -1);
    if (close(fd) != 0 && errno != EINTR) throw os::FileError::CannotWrite(part.path, errno);
  }
}

std::uint64_t PartFiles::LargestBytes() const {
  std::uint64_t largest = 0;
  for (const Part& part : parts_) largest = std::max(largest, part.bytes);
  return largest;
}

std::uint64_t PartFiles::TotalLines() const {
  std::uint64_t total = 0;
  for (const Part& part : parts_) total += part.lines;
  return total;
}

void PartFiles::Remove(int part) {
  unlink(parts_[static_cast<std::size_t>(part)].path.c_str());
}

void ForEachPartOnWorkers(
    int partCount, std::uint64_t memoryPerPart, const RunSettings& settings,
    const std::function<void(int part, THashTableBig& table, WorkerGroup& group)>& work) {
  const int workers = static_cast<int>(std::clamp<std::uint64_t>(
      settings.memoryLimit / std::max<std::uint64_t>(memoryPerPart, 1), 1,
      static_cast<std::uint64_t>(std::max(1, std::min(settings.threads, partCount)))));
  std::atomic<int> nextPart{0};
  WorkerGroup group;
  group.Run(workers, [&](int) {
    THashTableBig table(16);
    for (int part = nextPart++; part < partCount; part = nextPart++) {
      work(part, table, group);
      table.Clear();
    }
  });
}

}  // namespace lineengine
