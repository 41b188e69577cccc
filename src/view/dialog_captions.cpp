#include "view/dialog_captions.h"

#include <cstdint>

#include "common/text_format.h"
#include "view/waveform_trace.h"

namespace tapirex::view {

std::string ThresholdCaption(int scrollValue) {
  return std::to_string(static_cast<std::int16_t>(kThresholdScrollMax - scrollValue));
}

std::string RatioCaption(int scrollValue, char decimalSeparator) {
  const double ratio = static_cast<std::int16_t>(kRatioScrollMax - scrollValue) / 100.0 + 1;
  return common::FormatFixed(ratio, 2, decimalSeparator);
}

float ThresholdLineY(const std::string& thresholdCaption, char decimalSeparator) {
  const double threshold = common::LeadingNumber(thresholdCaption, decimalSeparator).value_or(0);
  return static_cast<float>(kPlotHeight - threshold);
}

}  // namespace tapirex::view
