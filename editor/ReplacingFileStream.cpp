// Nothing is buffered: the page arrives in one write, and a write that fails must fail the save
// that made it. Write failures become the browser layer's own error.
#include "editor/ReplacingFileStream.h"

#include <QString>

#include "editor/BrowserError.h"
#include "os/FileError.h"

namespace pagewell {

ReplacingFileStream::ReplacingFileStream(const std::string& path) : file_(path) {}

void ReplacingFileStream::Write(const char* data, qsizetype size) {
  try {
    file_.Write(data, static_cast<std::size_t>(size));
  } catch (const os::FileError& failure) {
    throw BrowserError(QString::fromLocal8Bit(failure.what()));
  }
}

void ReplacingFileStream::Commit() {
  try {
    file_.Commit();
  } catch (const os::FileError& failure) {
    throw BrowserError(QString::fromLocal8Bit(failure.what()));
  }
}

}  // namespace pagewell
