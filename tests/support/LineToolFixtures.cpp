/*
 * Expected bytes come from the program's own hash table, so they follow its key order without a
 * fixed list, while large inputs are built by writing digits in place.
 */
#include "tests/support/LineToolFixtures.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "hashtable/HashTable.h"

namespace testsupport {

QByteArray SavedForm(const QList<QByteArray>& distinctLines) {
  THashTableBig table(16);
  for (const QByteArray& line : distinctLines) table.Add(line.toStdString(), nullptr);
  QByteArray saved;
  for (int i = 0; i < table.Count(); ++i)
    saved += QByteArray::fromStdString(table.Keys(i)) + "\r\n";
  return saved;
}

QByteArray NumberedLines(int count) {
  QByteArray lines(qsizetype{count} * 8, '\n');
  for (int i = 0; i < count; ++i) {
    int rest = i;
    for (int digit = 6; digit >= 0; --digit, rest /= 10)
      lines[qsizetype{i} * 8 + digit] = char('0' + rest % 10);
  }
  return lines;
}

QList<int> ValuesOf(const QSignalSpy& spy) {
  QList<int> values;
  for (const QList<QVariant>& signal : spy) values << signal.at(0).toInt();
  return values;
}

SocketFile::SocketFile(const QString& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = path.toLocal8Bit();
  qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
  bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

SocketFile::~SocketFile() {
  // Closing leaves the socket's name in the file system; it goes with the folder that holds it.
  close(fd_);
}

}  // namespace testsupport
