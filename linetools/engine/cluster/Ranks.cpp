#include "linetools/engine/cluster/Ranks.h"

#include <mpi.h>

#include <cstdlib>
#include <iostream>

#include "linetools/engine/StopFlag.h"
#include "os/FileError.h"

namespace linecluster {

bool SeveralRanks() {
  // Open MPI's mpirun, and the process managers of other MPI builds.
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_SIZE"}) {
    const char* value = std::getenv(name);
    if (value && std::atoi(value) > 1) return true;
  }
  return false;
}

bool FirstOrOnlyRank() {
  for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMI_RANK", "PMIX_RANK"}) {
    const char* value = std::getenv(name);
    if (value) return std::atoi(value) == 0;
  }
  return true;
}

std::string MpiCause(int code) {
  char text[MPI_MAX_ERROR_STRING];
  int size = 0;
  MPI_Error_string(code, text, &size);
  std::string cause(text, static_cast<std::size_t>(size));
  if (const std::size_t stack = cause.find(", error stack"); stack != std::string::npos)
    cause.resize(stack);
  return cause;
}

Ranks::Ranks() {
  // Open MPI's own MPI-IO layer reports a collective write that a full disk or a file-size
  // limit cut short as whole; ROMIO reports the failure. A choice made by the user stands.
  setenv("OMPI_MCA_io", "romio321", 0);
  // Only the thread that started MPI calls it; the engine's workers never do.
  int provided = 0;
  MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &count_);
}

Ranks::~Ranks() {
  MPI_Finalize();
}

void Ranks::Together(const std::function<void()>& step) const {
  bool failed = true;
  try {
    step();
    failed = false;
  } catch (const lineengine::RunStopped&) {
    // The signal ends the process in a moment; nothing to say.
  } catch (const os::FileError& error) {
    std::cerr << "linetool: rank " << rank_ << ": " << error.WithCause() << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "linetool: rank " << rank_ << ": out of memory; try a smaller --memory limit\n";
  } catch (const std::exception& error) {
    std::cerr << "linetool: rank " << rank_ << ": " << error.what() << "\n";
  }
  if (Any(failed)) throw JobFailed();
}

std::uint64_t Ranks::Sum(std::uint64_t value) const {
  std::uint64_t sum = 0;
  MPI_Allreduce(&value, &sum, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
  return sum;
}

bool Ranks::Any(bool value) const {
  int mine = value ? 1 : 0;
  int any = 0;
  MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  return any != 0;
}

}  // namespace linecluster
