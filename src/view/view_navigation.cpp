/*
 * Computes new view offsets and widths from the current window and the input, without storing
 * anything: the caller has to keep each returned value and feed it into the next call. Only paging
 * limits its result to the recording.
 */
#include "view/view_navigation.h"

#include <cmath>

#include "common/rounding.h"

namespace tapirex::view {

ViewWindow ZoomToSelection(ViewWindow window, Selection selection) {
  return {window.Offset + selection.Left, selection.Width};
}

ViewWindow Fit(ViewWindow window, std::int32_t sampleCount) {
  if (sampleCount <= 0) return {0, window.Width};
  return {0, static_cast<float>(sampleCount)};
}

float PagedOffset(ViewWindow window, PageDirection direction, bool anyModifier, std::int32_t sampleCount) {
  const float page = anyModifier ? window.Width : window.Width / 5;
  if (direction == PageDirection::Forward) {
    const float offset = window.Offset + page;
    // Compared as doubles because a float can't hold every count above 2^24.
    return static_cast<double>(offset) > sampleCount ? static_cast<float>(sampleCount) : offset;
  }
  const float offset = window.Offset - page;
  return offset < 0 ? 0.0f : offset;
}

float ScrolledOffset(int value, float width) {
  // Dividing as a double keeps the fraction: 2500 / 10000 of width 800 gives 200, not 0.
  return static_cast<float>(static_cast<double>(value) / kScrollRange * width);
}

float ZoomLevelWidth(int level) { return static_cast<float>(std::ldexp(kZoomBaseWidth, level)); }

// The extra 1 keeps the width above zero when x equals selLeft.
float DraggedSelectionWidth(float selLeft, float x) { return std::fabs(x - selLeft) + 1; }

std::int32_t OverviewPressPosition(float x) { return common::RoundToInt32(x); }

std::optional<float> OverviewDragOffset(std::int32_t overviewDrag, float x) {
  if (overviewDrag == 0 || !(x > 0)) return std::nullopt;
  return x;
}

float ReexpressForWidth(float value, float oldWidth, float newWidth) {
  // Written as negated tests so that NaN widths return value unchanged too.
  if (!(oldWidth > 0) || !(newWidth > 0)) return value;
  return static_cast<float>(static_cast<double>(value) * newWidth / oldWidth);
}

}  // namespace tapirex::view
