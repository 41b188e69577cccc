#include "ui/application_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace tapirex::ui {

void DescribeApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("Tapirex"));
  QCoreApplication::setOrganizationName(QStringLiteral("Tapirex"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TAPIREX_VERSION));
  QGuiApplication::setDesktopFileName(QLatin1String(kDesktopEntryId));
}

}  // namespace tapirex::ui
