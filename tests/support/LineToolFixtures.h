// What the line tools' window tests share: the expected bytes of a saved table, the values a
// progress bar took, and a path that exists but cannot be opened.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QString>

namespace testsupport {

// The saved form of these distinct lines: each once, followed by CR LF, in the table's key order.
QByteArray SavedForm(const QList<QByteArray>& distinctLines);

// `count` distinct lines of 7 digits, each followed by LF: a large input built fast.
QByteArray NumberedLines(int count);

// The first argument of every signal the spy caught, as integers.
QList<int> ValuesOf(const QSignalSpy& spy);

// A Unix socket in the file system: it exists and is no folder, but nobody can open it for
// reading, not even root.
class SocketFile {
 public:
  explicit SocketFile(const QString& path);
  ~SocketFile();
  SocketFile(const SocketFile&) = delete;
  SocketFile& operator=(const SocketFile&) = delete;
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

}  // namespace testsupport
