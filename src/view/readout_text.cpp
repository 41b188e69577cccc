#include "view/readout_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tapirex::view {
namespace {

constexpr int kSignificantDigits = 7;

}  // namespace

std::string NumberText(float value, char decimalSeparator) {
  if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "Inf" : "-Inf");
  const double magnitude = std::fabs(static_cast<double>(value));
  // Decimals so that the first significant digit and the six after it are shown.
  const int exponent = magnitude > 0 ? static_cast<int>(std::floor(std::log10(magnitude))) : 0;
  const int decimals = std::max(0, kSignificantDigits - 1 - exponent);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
  std::string text = buffer;
  if (const auto point = text.find('.'); point != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.')
      text.pop_back();
    else
      text[point] = decimalSeparator;
  }
  if (text == "-0") text = "0";
  return text;
}

std::string SelectionText(float viewOffset, Selection selection, char decimalSeparator) {
  const float first = viewOffset + selection.Left;
  const float end = selection.Width + selection.Left + viewOffset;
  return "Select = " + NumberText(first, decimalSeparator) + " to " + NumberText(end, decimalSeparator) +
         " (" + NumberText(std::floor(selection.Width), decimalSeparator) + ")";
}

std::string PositionText(float viewOffset, float x, char decimalSeparator) {
  return "Position =" + NumberText(viewOffset + x, decimalSeparator);
}

}  // namespace tapirex::view
