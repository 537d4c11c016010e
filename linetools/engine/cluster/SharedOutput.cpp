#include "linetools/engine/cluster/SharedOutput.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "os/CommitGate.h"
#include "os/FileError.h"
#include "os/Paths.h"
#include "os/WriteAll.h"
#include "os/WriteTarget.h"

namespace linecluster {

namespace {

// What a rank reads of its result and writes or sends at a time.
constexpr std::size_t kChunk = std::size_t{4} << 20;

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The bytes of `fd` at `offset`, or the errno value of the failure.
int ReadChunk(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::optional<std::string> SharedOutput::Refusal(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  if (EndsWith(*path, ".gz") || EndsWith(*path, ".zst"))
    return "a compressed output is not available on several ranks yet";
  const os::WriteTarget target = os::ResolveWriteTarget(*path);
  if (target.descriptor >= 0) return std::nullopt;
  struct stat info;
  if (!target.path.empty() && stat(target.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return "an output that is not a regular file is not available on several ranks yet";
  if (!target.path.empty() && access(os::FolderOf(target.path).c_str(), W_OK) != 0 &&
      access(target.path.c_str(), W_OK) == 0)
    return "an output in a folder that cannot be written is not available on several ranks yet";
  return std::nullopt;
}

SharedOutput::SharedOutput(const Ranks& ranks, const std::optional<std::string>& path)
    : ranks_(ranks), name_(path.value_or("standard output")) {
  const os::WriteTarget target = path ? os::ResolveWriteTarget(*path) : os::WriteTarget{{}, 1};
  if (target.descriptor >= 0) {
    descriptor_ = target.descriptor;
    return;
  }
  ranks.Together([&] {
    if (!ranks.First()) return;
    if (target.path.empty()) throw os::FileError::CannotCreate(name_, ELOOP);
    struct stat existing;
    const bool exists = stat(target.path.c_str(), &existing) == 0;
    if (exists && access(target.path.c_str(), W_OK) != 0)
      throw os::FileError::CannotCreate(name_, EACCES);
    // Named as a one-process save names its temporary file and locked as it locks it, so that a
    // later save removes one that a killed job left behind.
    std::string pattern =
        os::FolderOf(target.path) + "/." + os::NameOf(target.path) + ".saving-XXXXXX";
    tempFd_ = os::MakeTrackedTemporary(pattern);
    if (tempFd_ < 0) throw os::FileError::CannotCreate(name_, errno);
    tempPath_ = pattern;
    targetPath_ = target.path;
    flock(tempFd_, LOCK_EX);
    if (exists && fchown(tempFd_, existing.st_uid, existing.st_gid) != 0) {
      [[maybe_unused]] const int groupOnly =
          fchown(tempFd_, static_cast<uid_t>(-1), existing.st_gid);
    }
    if (fchmod(tempFd_, exists ? (existing.st_mode & 07777) : NewFileMode()) != 0)
      throw os::FileError::CannotCreate(name_, errno);
  });
  int size = static_cast<int>(tempPath_.size());
  MPI_Bcast(&size, 1, MPI_INT, 0, MPI_COMM_WORLD);
  tempPath_.resize(static_cast<std::size_t>(size));
  MPI_Bcast(tempPath_.data(), size, MPI_CHAR, 0, MPI_COMM_WORLD);
  targetPath_ = target.path;
}

SharedOutput::~SharedOutput() {
  Abandon();
}

void SharedOutput::Abandon() noexcept {
  if (tempFd_ < 0) return;
  unlink(tempPath_.c_str());
  os::ForgetTemporary(tempPath_);
  close(tempFd_);
  tempFd_ = -1;
}

void SharedOutput::Write(int fd, std::uint64_t size) {
  if (descriptor_ >= 0) {
    WriteDescriptor(fd, size);
  } else {
    WriteFile(fd, size);
  }
}

void SharedOutput::WriteFile(int fd, std::uint64_t size) {
  std::uint64_t offset = 0;
  MPI_Exscan(&size, &offset, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
  if (ranks_.First()) offset = 0;
  offset += written_;
  MPI_File file = MPI_FILE_NULL;
  ranks_.Together([&] {
    const int code =
        MPI_File_open(MPI_COMM_WORLD, tempPath_.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
    if (code != MPI_SUCCESS)
      throw os::FileError("Cannot create file " + name_ + ": " + MpiCause(code), name_);
  });
  // Every rank makes as many collective calls as the rank with the most chunks; a rank that has
  // failed goes on with empty ones.
  std::uint64_t chunks = (size + kChunk - 1) / kChunk;
  std::uint64_t mostChunks = 0;
  MPI_Allreduce(&chunks, &mostChunks, 1, MPI_UINT64_T, MPI_MAX, MPI_COMM_WORLD);
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk)));
  std::optional<os::FileError> failure;
  for (std::uint64_t chunk = 0; chunk < mostChunks; ++chunk) {
    const std::uint64_t at = chunk * kChunk;
    auto bytes =
        static_cast<std::size_t>(at < size ? std::min<std::uint64_t>(kChunk, size - at) : 0);
    if (failure) bytes = 0;
    if (bytes > 0)
      if (const int error = ReadChunk(fd, at, buffer.data(), bytes)) {
        failure = os::FileError::CannotRead("the rank's result", error);
        bytes = 0;
      }
    MPI_Status status;
    const int code =
        MPI_File_write_at_all(file, static_cast<MPI_Offset>(offset + at), buffer.data(),
                              static_cast<int>(bytes), MPI_BYTE, &status);
    if (code != MPI_SUCCESS && !failure)
      failure = os::FileError("Cannot write file " + name_ + ": " + MpiCause(code), name_);
  }
  const int closed = MPI_File_close(&file);
  const std::uint64_t total = written_ + ranks_.Sum(size);
  written_ = total;
  ranks_.Together([&] {
    if (failure) throw *failure;
    if (closed != MPI_SUCCESS)
      throw os::FileError("Cannot write file " + name_ + ": " + MpiCause(closed), name_);
  });
  ranks_.Together([&] {
    // A write cut short at the end that the MPI-IO layer took for whole.
    struct stat written;
    if (ranks_.First() &&
        (fstat(tempFd_, &written) != 0 || static_cast<std::uint64_t>(written.st_size) != total))
      throw os::FileError("Cannot write file " + name_ + ": it holds " +
                              std::to_string(written.st_size) + " bytes of " +
                              std::to_string(total),
                          name_);
  });
}

void SharedOutput::WriteDescriptor(int fd, std::uint64_t size) {
  std::optional<os::FileError> failure;
  std::vector<char> buffer(kChunk);
  // The first rank writes each rank's result in turn; the others send theirs whole, even after
  // a failure, so that no rank waits for bytes that never come.
  if (ranks_.First()) {
    for (int rank = 0; rank < ranks_.Count(); ++rank) {
      std::uint64_t bytes = size;
      if (rank > 0) MPI_Recv(&bytes, 1, MPI_UINT64_T, rank, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      for (std::uint64_t at = 0; at < bytes; at += kChunk) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, bytes - at));
        if (rank > 0) {
          MPI_Recv(buffer.data(), static_cast<int>(piece), MPI_BYTE, rank, 0, MPI_COMM_WORLD,
                   MPI_STATUS_IGNORE);
        } else if (!failure) {
          if (const int error = ReadChunk(fd, at, buffer.data(), piece))
            failure = os::FileError::CannotRead("the rank's result", error);
        }
        if (failure) continue;
        if (const int error = os::WriteAll(descriptor_, buffer.data(), piece))
          failure = os::FileError::CannotWrite(name_, error);
      }
    }
  } else {
    MPI_Send(&size, 1, MPI_UINT64_T, 0, 0, MPI_COMM_WORLD);
    for (std::uint64_t at = 0; at < size; at += kChunk) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - at));
      if (!failure)
        if (const int error = ReadChunk(fd, at, buffer.data(), piece))
          failure = os::FileError::CannotRead("the rank's result", error);
      MPI_Send(buffer.data(), static_cast<int>(piece), MPI_BYTE, 0, 0, MPI_COMM_WORLD);
    }
  }
  ranks_.Together([&] {
    if (failure) throw *failure;
  });
}

void SharedOutput::Commit() {
  ranks_.Together([&] {
    if (!ranks_.First() || tempFd_ < 0) return;
    if (fsync(tempFd_) != 0) throw os::FileError::CannotWrite(name_, errno);
    const auto gate = os::EnterCommitGate();
    if (rename(tempPath_.c_str(), targetPath_.c_str()) != 0)
      throw os::FileError::CannotWrite(name_, errno);
    os::ForgetTemporary(tempPath_);
    close(tempFd_);
    tempFd_ = -1;
  });
}

}  // namespace linecluster
