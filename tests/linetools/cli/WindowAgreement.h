// What both window agreement tests share: the fixtures as test rows, and linetool run on files
// in the ways that must not change its bytes (whole, on one thread, in parts through temporary
// files).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include "tests/linetools/cli/AgreementFixtures.h"

namespace window_agreement {

inline QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

inline void AddFixtureRows() {
  QTest::addColumn<QByteArray>("file1");
  QTest::addColumn<QByteArray>("file2");
  QTest::addColumn<QStringList>("keywords");
  for (const auto& fixture : linetool_fixtures::Fixtures()) {
    QStringList keywords;
    for (const std::string& keyword : fixture.keywords) keywords << QString::fromStdString(keyword);
    QTest::newRow(fixture.name.c_str()) << Bytes(fixture.file1) << Bytes(fixture.file2) << keywords;
  }
}

// linetool's output for `arguments` in each of its ways of running; an empty list on failure.
inline QList<QByteArray> LinetoolOutputs(const QStringList& arguments, const QString& scratch) {
  const QList<QStringList> ways = {
      {}, {"-j", "1"}, {"--memory", "1M", "-j", "2", "--tmp", scratch}};
  QList<QByteArray> outputs;
  for (const QStringList& way : ways) {
    QProcess linetool;
    linetool.start(LINETOOL_PATH, arguments + way);
    if (!linetool.waitForFinished(60000) || linetool.exitStatus() != QProcess::NormalExit ||
        linetool.exitCode() != 0) {
      qWarning() << "linetool failed:" << arguments + way << linetool.readAllStandardError();
      return {};
    }
    outputs << linetool.readAllStandardOutput();
  }
  return outputs;
}

}  // namespace window_agreement
