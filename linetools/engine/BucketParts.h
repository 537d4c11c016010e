// Splitting keys by bucket range. The big table's output order is (bucket, bytes), so keys split
// into ranges of buckets can be handled apart, and the results of the ranges, taken in range
// order, are exactly the result of the whole: the basis of running on several cores and of
// inputs larger than memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hashtable/HashTable.h"
#include "linetools/engine/RunSettings.h"
#include "linetools/engine/TemporaryFolder.h"
#include "linetools/engine/WorkerGroup.h"

namespace lineengine {

// Which of `parts` equal ranges of the big table's buckets holds `bucket`.
inline int PartOfBucket(int bucket, int parts) {
  return static_cast<int>((static_cast<std::int64_t>(bucket) * parts) / THashTable::MaxBucketCount);
}

inline int PartOfKey(std::string_view key, int parts) {
  return PartOfBucket(THashTableBig::BucketOf(key), parts);
}

// Temporary files, one a range, each holding its keys in the order they were added, one a line
// (LF after each; keys hold no line breaks and no NUL). The files have no name: they are read
// back through their descriptors and cannot outlive the run.
class PartFiles {
 public:
  // Throws FileError when a file cannot be created. `bufferBytes` is what all parts' buffers
  // together may hold.
  PartFiles(const TemporaryFolder& folder, const std::string& prefix, int parts,
            std::size_t bufferBytes = kDefaultBufferBytes);
  ~PartFiles();
  PartFiles(const PartFiles&) = delete;
  PartFiles& operator=(const PartFiles&) = delete;

  static constexpr std::size_t kDefaultBufferBytes = std::size_t{64} << 20;

  void Add(std::string_view key) { AddTo(PartOfKey(key, Count()), key); }
  // Parts may be added to from several threads, each part from one.
  void AddTo(int part, std::string_view key);
  // Bytes of a record of any form, `head` then `body`, with no line break after them.
  void AddRecord(int part, std::string_view head, std::string_view body);
  // Writes what is buffered and turns every file back to its start for reading; throws FileError
  // naming the file and cause.
  void Finish();

  int Count() const { return static_cast<int>(parts_.size()); }
  // After Finish: a part's file, read from its start; it stays the parts' own.
  int Descriptor(int part) const { return parts_[static_cast<std::size_t>(part)].fd; }
  const std::string& Name(int part) const { return parts_[static_cast<std::size_t>(part)].name; }
  std::uint64_t Bytes(int part) const { return parts_[static_cast<std::size_t>(part)].bytes; }
  std::uint64_t TotalLines() const;
  std::uint64_t LargestBytes() const;
  // Gives a part's disk space back once it has been read.
  void Remove(int part);
  const TemporaryFolder& Folder() const { return folder_; }

 private:
  struct Part {
    std::string name;
    int fd = -1;
    std::vector<char> buffer;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
  };
  void Flush(Part& part);
  void Append(Part& part, std::string_view bytes);

  const TemporaryFolder& folder_;
  std::vector<Part> parts_;
  std::size_t bufferSize_;
};

// Whether key a comes before key b in the big table's order: by bucket, then by bytes.
bool InTableOrder(std::string_view a, std::string_view b);

using PieceHandler = std::function<void(int fd, const std::string& name, std::uint64_t bytes)>;

// Calls handle(fd, name, bytes) for pieces of a part's keys that follow each other in the table's
// order, each read from its start: the part itself when it holds at most `pieceBytes`, else
// pieces split at keys sampled from it, so that a bucket crowded past memory is divided by byte
// ranges. A piece of copies of one key, which cannot be divided, may be larger.
void ForEachPieceOfPart(PartFiles& parts, int part, std::uint64_t pieceBytes,
                        const RunSettings& settings, const PieceHandler& handle);

// How the records of part files of another form than a key a line are read and written back:
// the bytes of each, and the key that places it in the table's order.
class PartRecords {
 public:
  using Visit = std::function<void(std::string_view record, std::string_view key)>;
  virtual ~PartRecords() = default;
  // Calls visit for each record of `fd` from where it stands; the views last until it returns.
  virtual void ForEach(int fd, const std::string& name, const Visit& visit) const = 0;
  // Adds a record it visited to a part of another set.
  virtual void Add(PartFiles& parts, int part, std::string_view record) const {
    parts.AddRecord(part, record, {});
  }
};

// The same for a part of such records; each piece keeps its records in the part's order.
void ForEachPieceOfPart(PartFiles& parts, int part, std::uint64_t pieceBytes,
                        const RunSettings& settings, const PartRecords& records,
                        const PieceHandler& handle);

// Hands parts 0 to partCount - 1 to as many workers at once as the memory limit allows when a
// part needs `memoryPerPart`, and no more than the threads or the parts. Each part gets a table
// of its own, which touches only its share of the bucket headers; results go out in part order
// through the group's turns.
void ForEachPartOnWorkers(
    int partCount, std::uint64_t memoryPerPart, const RunSettings& settings,
    const std::function<void(int part, THashTableBig& table, WorkerGroup& group)>& work);

}  // namespace lineengine
