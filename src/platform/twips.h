#pragma once

#include <QSize>

class QWidget;

namespace tapirex::platform {

inline constexpr int kTwipsPerInch = 1440;

// A control's place within its parent's client area, in twips.
struct TwipsRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// The window manager's frame and caption around a form's client area, in twips. A form's
// outer size is taken as its client size plus this, whatever the window manager draws, so
// that layouts come out the same with and without one.
inline constexpr int kFrameWidthTwips = 120;
inline constexpr int kFrameHeightTwips = 420;

// Conversions with the primary screen's logical dots per inch.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);

void PlaceInTwips(QWidget& widget, const TwipsRect& rect);

// Sizes a form so that its outer size is `outerWidth` x `outerHeight` twips.
QSize ClientPixelsForOuterTwips(int outerWidth, int outerHeight);
// A form's outer size in twips from its client size.
double OuterWidthTwips(const QWidget& form);
double OuterHeightTwips(const QWidget& form);

}  // namespace tapirex::platform
