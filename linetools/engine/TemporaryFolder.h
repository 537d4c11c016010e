// A private folder for a run's temporary files, made beside the output (or where the user
// chose) and removed with everything in it when the run ends, however it ends.
#pragma once

#include <string>

namespace lineengine {

class TemporaryFolder {
 public:
  // Throws FileError "Cannot create temporary folder in <parent>: <cause>".
  explicit TemporaryFolder(const std::string& parent);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string FilePath(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace lineengine
