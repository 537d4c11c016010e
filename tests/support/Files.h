// Whole-file helpers for window tests: fixtures written as exact bytes and results read back.
#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

}  // namespace testsupport
