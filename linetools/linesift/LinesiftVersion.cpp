// Linesift's version information given to the application object.
#include "linetools/linesift/LinesiftVersion.h"

#include <QCoreApplication>

void ApplyLinesiftVersion() {
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kLinesiftVersion));
  QCoreApplication::setOrganizationName(QString::fromLatin1(kLinesiftCompany));
}
