#include "ui/audio_file_filter.h"

#include <QStringList>

#include "intake/audio_extensions.h"

namespace tapirex::ui {

QString AudioFileFilter() {
  QStringList patterns;
  for (const std::string& extension : intake::AudioExtensions()) {
    const QString suffix = QString::fromStdString(extension);
    // Dialogs on case-sensitive file systems match patterns literally.
    patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
  }
  return QStringLiteral("Audio recordings (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace tapirex::ui
