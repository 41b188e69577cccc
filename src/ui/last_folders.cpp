#include "ui/last_folders.h"

#include <QFileInfo>
#include <QSettings>

namespace tapirex::ui {

QString LastFolder(const char* key) {
  const QString folder = QSettings().value(QLatin1String(key)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(const char* key, const QString& folder) {
  QSettings().setValue(QLatin1String(key), folder);
}

}  // namespace tapirex::ui
