// The failure of a file operation; its message names the file.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace os {

class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, std::string path)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

  static FileError CannotOpen(const std::string& path) {
    return FileError("Cannot open file " + path, path);
  }
  static FileError CannotCreate(const std::string& path) {
    return FileError("Cannot create file " + path, path);
  }
  // `error` is the errno value that says why.
  static FileError CannotRead(const std::string& path, int error) {
    return FileError("Cannot read file " + path + ": " + std::strerror(error), path);
  }
  static FileError CannotWrite(const std::string& path, int error) {
    return FileError("Cannot write file " + path + ": " + std::strerror(error), path);
  }

 private:
  std::string path_;
};

}  // namespace os
