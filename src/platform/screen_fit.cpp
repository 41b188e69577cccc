#include "platform/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tapirex::platform {

QRect FitInside(const QRect& wanted, const QRect& available) {
  QRect fitted(wanted.topLeft(), wanted.size().boundedTo(available.size()));
  if (fitted.right() > available.right()) fitted.moveRight(available.right());
  if (fitted.bottom() > available.bottom()) fitted.moveBottom(available.bottom());
  if (fitted.left() < available.left()) fitted.moveLeft(available.left());
  if (fitted.top() < available.top()) fitted.moveTop(available.top());
  return fitted;
}

QRect AvailableArea(const QWidget& widget) {
  const QWidget& window = *widget.window();
  QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(window.frameGeometry());
}

void PlaceOnScreenOf(QWidget& window, QPoint topLeft, const QWidget& anchor) {
  const QWidget& anchorWindow = *anchor.window();
  const QRect frame = anchorWindow.frameGeometry();
  const QRect inner = anchorWindow.geometry();
  const QSize margins(frame.width() - inner.width(), frame.height() - inner.height());
  const QRect wanted(topLeft, window.size() + margins);
  const QRect fitted = FitInside(wanted, AvailableArea(anchor));
  window.move(fitted.topLeft());
}

QSize GrownWithin(const QSize& frame, int extraHeight, const QRect& available) {
  const int tallest = std::max(frame.height(), available.height());
  return {frame.width(), std::min(frame.height() + std::max(0, extraHeight), tallest)};
}

}  // namespace tapirex::platform
