/*
 * Picks samples for two plots and converts them to heights: a thinned polyline for the waveform
 * view, and a fixed-length list around an error position. The polyline ends at the first index
 * outside the buffer, while the error list keeps its length and leaves such elements empty.
 */
#include "view/waveform_trace.h"

#include <algorithm>
#include <cmath>

#include "common/rounding.h"

namespace tapirex::view {

std::vector<TracePoint> WaveformTrace(std::span<const std::uint8_t> wave, std::int32_t sampleCount,
                                      float viewOffset, float viewWidth) {
  std::vector<TracePoint> points;
  if (!std::isfinite(viewWidth) || !std::isfinite(viewOffset)) return points;
  // A view of 10000 positions gets step 5 and picks x = 1, 6, 11 and so on.
  const float step = viewWidth > kMaxTraceSegments ? viewWidth / kMaxTraceSegments : 1.0f;
  double last = std::floor(static_cast<double>(viewWidth));
  if (last > sampleCount) last = sampleCount;
  if (last >= 1) points.reserve(static_cast<std::size_t>(std::min<double>(last, kMaxTraceSegments)) + 1);
  // The position is a single that accumulates the step, as the picks must fall where they did.
  for (float i = 1; i <= last; i += step) {
    const std::int64_t k = common::RoundToInt64(static_cast<float>(viewOffset + i));
    if (k < 0 || k >= static_cast<std::int64_t>(wave.size())) break;
    points.push_back({i, kPlotHeight - wave[static_cast<std::size_t>(k)]});
  }
  return points;
}

std::vector<std::optional<float>> ErrorWaveHeights(std::span<const std::uint8_t> wave, std::int32_t position,
                                                   bool reverse) {
  std::vector<std::optional<float>> heights(kErrorWaveSamples);
  for (std::int32_t i = 1; i <= kErrorWaveSamples; ++i) {
    // Position 1000 gives k = 851 for i = 1 and 1150 for i = 300. The 64-bit sum can't overflow
    // near the ends of the int32 range.
    const std::int64_t k = std::int64_t{position} - kErrorWaveHalf + i;
    if (k < 0 || k >= static_cast<std::int64_t>(wave.size())) continue;
    const float sample = wave[static_cast<std::size_t>(k)];
    heights[static_cast<std::size_t>(i - 1)] = reverse ? sample : kPlotHeight - sample;
  }
  return heights;
}

}  // namespace tapirex::view
