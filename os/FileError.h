// The failure of a file operation; its message names the file.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace os {

class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, std::string path, int cause = 0)
      : std::runtime_error(message), path_(std::move(path)), cause_(cause) {}
  const std::string& Path() const { return path_; }
  // The message with the cause that what() leaves out, where one is known; the windows show the
  // fixed texts of what(), the command line this.
  std::string WithCause() const {
    return cause_ == 0 ? what() : what() + std::string(": ") + std::strerror(cause_);
  }

  // `error` is the errno value that says why, or 0 where none is known.
  static FileError CannotOpen(const std::string& path, int error = 0) {
    return FileError("Cannot open file " + path, path, error);
  }
  static FileError CannotCreate(const std::string& path, int error = 0) {
    return FileError("Cannot create file " + path, path, error);
  }
  static FileError CannotRead(const std::string& path, int error) {
    return FileError("Cannot read file " + path + ": " + std::strerror(error), path);
  }
  static FileError CannotWrite(const std::string& path, int error) {
    return FileError("Cannot write file " + path + ": " + std::strerror(error), path);
  }

 private:
  std::string path_;
  int cause_;
};

}  // namespace os
