// Where a run's temporary files go: beside the output, or where the user chose. The files have no
// name there, so nothing of them outlives the run, however it ends, a kill included.
#pragma once

#include <string>

namespace lineengine {

class TemporaryFolder {
 public:
  // Throws FileError "Cannot create temporary file in <parent>: <cause>" when the folder cannot
  // be opened.
  explicit TemporaryFolder(const std::string& parent);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& Path() const { return path_; }
  // A new, empty file open for reading and writing, the caller's to close: made without a name
  // where the file system allows it (O_TMPFILE), else unlinked right after it is made. Throws
  // FileError as above.
  int NewFile() const;
  // How messages name a file made for `purpose`.
  std::string NameOf(const std::string& purpose) const {
    return path_ + "/" + purpose + " (temporary)";
  }

 private:
  std::string path_;
  int folder_ = -1;
};

}  // namespace lineengine
