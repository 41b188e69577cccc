#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tapirex::platform {
namespace {

constexpr double kFallbackDpi = 96;

double DpiX() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchX() : kFallbackDpi;
}

double DpiY() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchY() : kFallbackDpi;
}

}  // namespace

int TwipsToPixelsX(double twips) { return static_cast<int>(std::lround(twips * DpiX() / kTwipsPerInch)); }
int TwipsToPixelsY(double twips) { return static_cast<int>(std::lround(twips * DpiY() / kTwipsPerInch)); }
double PixelsToTwipsX(int pixels) { return pixels * kTwipsPerInch / DpiX(); }
double PixelsToTwipsY(int pixels) { return pixels * kTwipsPerInch / DpiY(); }

void PlaceInTwips(QWidget& widget, const TwipsRect& rect) {
  widget.setGeometry(TwipsToPixelsX(rect.Left), TwipsToPixelsY(rect.Top), TwipsToPixelsX(rect.Width),
                     TwipsToPixelsY(rect.Height));
}

QSize ClientPixelsForOuterTwips(int outerWidth, int outerHeight) {
  return {TwipsToPixelsX(outerWidth - kFrameWidthTwips), TwipsToPixelsY(outerHeight - kFrameHeightTwips)};
}

double OuterWidthTwips(const QWidget& form) { return PixelsToTwipsX(form.width()) + kFrameWidthTwips; }
double OuterHeightTwips(const QWidget& form) { return PixelsToTwipsY(form.height()) + kFrameHeightTwips; }

}  // namespace tapirex::platform
