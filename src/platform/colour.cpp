#include "platform/colour.h"

#include <algorithm>
#include <cmath>

namespace tapirex::platform {
namespace {

double Linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) + 0.0722 * Linear(colour.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return {channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue())};
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Legible(const QColor& wanted, const QColor& background, double minimum) {
  if (ContrastRatio(wanted, background) >= minimum) return wanted;
  const QColor towards = ContrastRatio(background, Qt::white) > ContrastRatio(background, Qt::black)
                             ? QColor(Qt::white)
                             : QColor(Qt::black);
  constexpr int kSteps = 20;
  for (int step = 1; step <= kSteps; ++step) {
    const QColor shade = Mix(wanted, towards, static_cast<double>(step) / kSteps);
    if (ContrastRatio(shade, background) >= minimum) return shade;
  }
  return towards;
}

}  // namespace tapirex::platform
