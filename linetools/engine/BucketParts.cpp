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

// Each part's buffer stays between these bounds.
constexpr std::size_t kSmallestBuffer = std::size_t{4} << 10;
constexpr std::size_t kLargestBuffer = std::size_t{1} << 20;

}  // namespace

PartFiles::PartFiles(const TemporaryFolder& folder, const std::string& prefix, int parts,
                     std::size_t bufferBytes)
    : parts_(static_cast<std::size_t>(parts)),
      bufferSize_(std::clamp(bufferBytes / static_cast<std::size_t>(std::max(parts, 1)),
                             kSmallestBuffer, kLargestBuffer)) {
  for (int i = 0; i < parts; ++i) {
    Part& part = parts_[static_cast<std::size_t>(i)];
    part.name = folder.NameOf(prefix + "-" + std::to_string(i));
    part.fd = folder.NewFile();
  }
}

PartFiles::~PartFiles() {
  for (Part& part : parts_)
    if (part.fd >= 0) close(part.fd);
}

void PartFiles::Append(Part& part, std::string_view bytes) {
  // A line longer than the buffer goes to the file as it is instead of through a copy.
  if (part.buffer.size() + bytes.size() > bufferSize_) Flush(part);
  if (bytes.size() > bufferSize_) {
    const int error = os::WriteAll(part.fd, bytes.data(), bytes.size());
    if (error != 0) throw os::FileError::CannotWrite(part.name, error);
    return;
  }
  if (part.buffer.capacity() == 0) part.buffer.reserve(bufferSize_);
  part.buffer.insert(part.buffer.end(), bytes.begin(), bytes.end());
}

void PartFiles::AddTo(int part, std::string_view key) {
  Part& target = parts_[static_cast<std::size_t>(part)];
  Append(target, key);
  Append(target, "\n");
  target.bytes += key.size() + 1;
  ++target.lines;
}

void PartFiles::AddRecord(int part, std::string_view head, std::string_view body) {
  Part& target = parts_[static_cast<std::size_t>(part)];
  Append(target, head);
  Append(target, body);
  target.bytes += head.size() + body.size();
  ++target.lines;
}

void PartFiles::Flush(Part& part) {
  if (part.buffer.empty()) return;
  const int error = os::WriteAll(part.fd, part.buffer.data(), part.buffer.size());
  if (error != 0) throw os::FileError::CannotWrite(part.name, error);
  part.buffer.clear();
}

void PartFiles::Finish() {
  for (Part& part : parts_) {
    Flush(part);
    part.buffer = {};
    if (lseek(part.fd, 0, SEEK_SET) != 0) throw os::FileError::CannotRead(part.name, errno);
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
  Part& removed = parts_[static_cast<std::size_t>(part)];
  if (removed.fd >= 0) close(std::exchange(removed.fd, -1));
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
