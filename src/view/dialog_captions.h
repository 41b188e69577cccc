#pragma once

#include <string>

namespace tapirex::view {

// Threshold scroll bar: the caption is Max - Value, so the thumb at the top (Value 0) gives
// the highest threshold.
inline constexpr int kThresholdScrollMax = 255;
inline constexpr int kThresholdScrollDesign = 135;  // caption "120"

// Ratio scroll bar: the ratio is (Max - Value) / 100 + 1, so 1.00 to 2.00 in hundredths.
inline constexpr int kRatioScrollMax = 100;
inline constexpr int kRatioScrollDesign = 50;  // caption "1.50"

std::string ThresholdCaption(int scrollValue);
std::string RatioCaption(int scrollValue, char decimalSeparator);

// Where the error plot draws its threshold line for a threshold caption: y = 255 - T, where T
// is the caption's leading number (0 when it has none).
float ThresholdLineY(const std::string& thresholdCaption, char decimalSeparator);

}  // namespace tapirex::view
