#include "linetools/engine/cluster/SharedOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "os/CommitGate.h"
#include "os/FileError.h"
#include "os/SavingFile.h"
#include "os/WriteAll.h"
#include "os/WriteTarget.h"

namespace linecluster {

namespace {

// What a rank reads of its result and writes or sends at a time.
constexpr std::size_t kChunk = std::size_t{4} << 20;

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

void ShareText(std::string& text) {
  int size = static_cast<int>(text.size());
  MPI_Bcast(&size, 1, MPI_INT, 0, MPI_COMM_WORLD);
  text.resize(static_cast<std::size_t>(size));
  MPI_Bcast(text.data(), size, MPI_CHAR, 0, MPI_COMM_WORLD);
}

}  // namespace

SharedOutput::SharedOutput(const Ranks& ranks, const std::optional<std::string>& path)
    : ranks_(ranks), name_(path.value_or("standard output")) {
  ranks.Together([&] {
    if (ranks.First()) Choose(path);
  });
  int way = static_cast<int>(way_);
  MPI_Bcast(&way, 1, MPI_INT, 0, MPI_COMM_WORLD);
  way_ = static_cast<Way>(way);
  ShareText(writtenPath_);
}

// On the first rank, which alone may write a descriptor and whose view of the file stands for
// every rank's.
void SharedOutput::Choose(const std::optional<std::string>& path) {
  way_ = Way::kGathered;
  if (!path) return;
  const os::WriteTarget target = os::ResolveWriteTarget(*path);
  struct stat existing;
  const bool exists =
      target.descriptor < 0 && !target.path.empty() && stat(target.path.c_str(), &existing) == 0;
  if (target.descriptor >= 0 || (exists && !S_ISREG(existing.st_mode))) {
    gathered_.emplace(*path);
    return;
  }
  if (target.path.empty()) throw os::FileError::CannotCreate(name_, ELOOP);
  // Replacing by rename would get past a file the user made read-only; a plain create would not.
  if (exists && access(target.path.c_str(), W_OK) != 0)
    throw os::FileError::CannotCreate(name_, errno);
  os::RemoveAbandonedSavingFiles(target.path);
  // Named and locked as a one-process save makes its temporary file, so that a later save
  // removes one that a killed job left behind.
  fileFd_ = os::MakeSavingFile(target.path, writtenPath_);
  if (fileFd_ < 0) {
    const int error = errno;
    writtenPath_.clear();
    if (!exists || (error != EACCES && error != EPERM))
      throw os::FileError::CannotCreate(name_, error);
    fileFd_ = open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fileFd_ < 0) throw os::FileError::CannotCreate(name_, errno);
    way_ = Way::kInPlace;
    writtenPath_ = target.path;
    return;
  }
  way_ = Way::kReplaced;
  targetPath_ = target.path;
  if (const int error = os::TakeReplacedAttributes(fileFd_, exists ? &existing : nullptr)) {
    Abandon();
    throw os::FileError::CannotCreate(name_, error);
  }
}

SharedOutput::~SharedOutput() {
  Abandon();
}

void SharedOutput::Abandon() noexcept {
  if (fileFd_ < 0) return;
  if (way_ == Way::kReplaced) {
    unlink(writtenPath_.c_str());
    os::ForgetTemporary(writtenPath_);
  }
  close(fileFd_);
  fileFd_ = -1;
}

void SharedOutput::Write(int fd, std::uint64_t size) {
  switch (way_) {
    case Way::kReplaced:
      return WriteAt(writtenPath_, fileFd_, {fd, size});
    case Way::kInPlace:
      // Kept until every rank's result is whole, as one process keeps its staged copy.
      return inPlace_.push_back({fd, size});
    case Way::kGathered:
      return Gather({fd, size});
  }
}

// `sizeFd`: the first rank's descriptor of the file, to check its size by.
void SharedOutput::WriteAt(const std::string& path, int sizeFd, Piece piece) {
  const std::uint64_t size = piece.size;
  std::uint64_t offset = 0;
  MPI_Exscan(&size, &offset, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
  if (ranks_.First()) offset = 0;
  offset += written_;
  MPI_File file = MPI_FILE_NULL;
  ranks_.Together([&] {
    const int code =
        MPI_File_open(MPI_COMM_WORLD, path.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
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
      if (const int error = ReadChunk(piece.fd, at, buffer.data(), bytes)) {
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
        (fstat(sizeFd, &written) != 0 || static_cast<std::uint64_t>(written.st_size) != total))
      throw os::FileError("Cannot write file " + name_ + ": it holds " +
                              std::to_string(written.st_size) + " bytes of " +
                              std::to_string(total),
                          name_);
  });
}

void SharedOutput::Gather(Piece piece) {
  std::optional<os::FileError> failure;
  const auto write = [&](const char* data, std::size_t size) {
    if (failure) return;
    if (gathered_) {
      try {
        gathered_->Write(data, size);
      } catch (const os::FileError& error) {
        failure = error;
      }
    } else if (const int error = os::WriteAll(STDOUT_FILENO, data, size)) {
      failure = os::FileError::CannotWrite(name_, error);
    }
  };
  std::vector<char> buffer(kChunk);
  // The first rank writes each rank's result in turn; the others send theirs whole, even after
  // a failure, so that no rank waits for bytes that never come.
  if (ranks_.First()) {
    for (int rank = 0; rank < ranks_.Count(); ++rank) {
      std::uint64_t bytes = piece.size;
      if (rank > 0) MPI_Recv(&bytes, 1, MPI_UINT64_T, rank, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      for (std::uint64_t at = 0; at < bytes; at += kChunk) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, bytes - at));
        if (rank > 0) {
          MPI_Recv(buffer.data(), static_cast<int>(size), MPI_BYTE, rank, 0, MPI_COMM_WORLD,
                   MPI_STATUS_IGNORE);
        } else if (!failure) {
          if (const int error = ReadChunk(piece.fd, at, buffer.data(), size))
            failure = os::FileError::CannotRead("the rank's result", error);
        }
        write(buffer.data(), size);
      }
    }
  } else {
    MPI_Send(&piece.size, 1, MPI_UINT64_T, 0, 0, MPI_COMM_WORLD);
    for (std::uint64_t at = 0; at < piece.size; at += kChunk) {
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, piece.size - at));
      if (!failure)
        if (const int error = ReadChunk(piece.fd, at, buffer.data(), size))
          failure = os::FileError::CannotRead("the rank's result", error);
      MPI_Send(buffer.data(), static_cast<int>(size), MPI_BYTE, 0, 0, MPI_COMM_WORLD);
    }
  }
  ranks_.Together([&] {
    if (failure) throw *failure;
  });
}

void SharedOutput::Commit() {
  switch (way_) {
    case Way::kReplaced:
      return ranks_.Together([&] {
        if (!ranks_.First()) return;
        if (fsync(fileFd_) != 0) throw os::FileError::CannotWrite(name_, errno);
        const auto gate = os::EnterCommitGate();
        if (rename(writtenPath_.c_str(), targetPath_.c_str()) != 0)
          throw os::FileError::CannotWrite(name_, errno);
        os::ForgetTemporary(writtenPath_);
        close(fileFd_);
        fileFd_ = -1;
      });
    case Way::kInPlace:
      return CommitInPlace();
    case Way::kGathered:
      return ranks_.Together([&] {
        if (gathered_) gathered_->Commit();
      });
  }
}

void SharedOutput::CommitInPlace() {
  ranks_.Together([&] {
    // A rank that has its signal starts no write. The gate is not held over the collective
    // writes, where it would keep the rank's end waiting on ranks that are gone.
    { const auto gate = os::EnterCommitGate(); }
    if (ranks_.First() && ftruncate(fileFd_, 0) != 0)
      throw os::FileError::CannotWrite(name_, errno);
  });
  for (const Piece& piece : inPlace_) WriteAt(writtenPath_, fileFd_, piece);
  ranks_.Together([&] {
    if (!ranks_.First()) return;
    const int fd = std::exchange(fileFd_, -1);
    int error = fsync(fd) != 0 ? errno : 0;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw os::FileError::CannotWrite(name_, error);
  });
}

}  // namespace linecluster
