#pragma once

// Helpers shared by the window tests: fixture copies, answers in place of the modal dialogs, simulated drops.

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "platform/plot_surface.h"
#include "platform/prompts.h"

namespace tapirex::ui::test {

inline QString FixturePath(const QString& name) {
  return QStringLiteral(TAPIREX_FIXTURES_DIR) + QLatin1Char('/') + name;
}

// Copies a fixture into `folder`, so that the files a run writes beside it land there.
inline QString CopyFixture(const QTemporaryDir& folder, const QString& name) {
  const QString copy = folder.filePath(name);
  QFile::remove(copy);
  if (!QFile::copy(FixturePath(name), copy)) qFatal("cannot copy fixture %s", qPrintable(name));
  return copy;
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for the modal dialogs while it lives: every message is answered with OK at once
// and kept with its caption, and a file chooser returns the next of OpenPaths (or cancels).
class MessageAnswerer : public platform::Prompts {
 public:
  MessageAnswerer() : scope_(*this) {}

  void Message(QWidget*, const QString& caption, const QString& text) override {
    Texts << text;
    Captions << caption;
  }

  QString OpenFileName(QWidget*, const QString& caption, const QString& filter,
                       const QString& start) override {
    ChooserCaptions << caption;
    ChooserStarts << start;
    ChooserFilters << filter;
    return OpenPaths.isEmpty() ? QString() : OpenPaths.takeFirst();
  }

  QStringList Texts;
  QStringList Captions;
  QStringList OpenPaths;
  QStringList ChooserCaptions;
  QStringList ChooserFilters;
  QStringList ChooserStarts;

 private:
  platform::ScopedPrompts scope_;
};

// Outside a MessageAnswerer a dialog would wait for a person who never comes: stop loudly
// instead of hanging.
class UnansweredPrompts final : public platform::Prompts {
 public:
  void Message(QWidget*, const QString&, const QString& text) override {
    qFatal("a message box opened with nothing to answer it: %s", qPrintable(text));
  }
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override {
    qFatal("a file chooser opened with nothing to answer it");
  }
};

inline UnansweredPrompts unansweredPrompts;
// Recent files, geometry and other settings go to a folder of the tests' own, not the user's.
inline QTemporaryDir& SettingsFolder() {
  static QTemporaryDir folder;
  return folder;
}
inline const bool settingsForTests = [] {
  QStandardPaths::setTestModeEnabled(true);
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, SettingsFolder().path());
  return true;
}();
// Each test starts as a first start does.
inline void ForgetSettings() { QSettings().clear(); }
inline const platform::ScopedPrompts noRealDialogs{unansweredPrompts};

// A drag that enters the surface and drops `data` there; true when the surface took it.
inline bool DropOn(platform::PlotSurface& surface, const QMimeData& data) {
  const QPoint middle = surface.rect().center();
  QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &drop);
  return drop.isAccepted();
}

inline bool DropFiles(platform::PlotSurface& surface, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  return DropOn(surface, data);
}

// The widget pixel (inside the frame) at view position x, y.
inline QPoint PixelAt(const platform::PlotSurface& surface, float x, float y) {
  const QPointF pixel = surface.ToPixels({x, y}) + surface.contentsRect().topLeft();
  return pixel.toPoint();
}

// How many pixels of `image` have exactly `colour`.
inline int CountPixels(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++count;
  return count;
}

}  // namespace tapirex::ui::test
