#pragma once

// Helpers shared by the window tests: fixture copies, answering modal boxes, simulated drops.

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "platform/plot_surface.h"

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

// Answers every message box the moment it opens, pressing OK, and keeps its text.
class MessageAnswerer : public QObject {
 public:
  MessageAnswerer() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Texts << box->text();
        Captions << box->windowTitle();
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start();
  }
  QStringList Texts;
  QStringList Captions;

 private:
  QTimer timer_;
};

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
