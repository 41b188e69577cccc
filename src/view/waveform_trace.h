#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tapirex::view {

// Plot surfaces that show samples are 255 units high, with sample s at y = 255 - s.
inline constexpr float kPlotHeight = 255;
inline constexpr float kCentreLevel = 127;

// The waveform view draws at most this many trace segments, however wide it is.
inline constexpr float kMaxTraceSegments = 2000;

// The error plot shows this many samples, the error position in the middle.
inline constexpr std::int32_t kErrorWaveSamples = 300;
inline constexpr std::int32_t kErrorWaveHalf = kErrorWaveSamples / 2;

struct TracePoint {
  float X = 0;
  float Y = 0;
};

// The polyline of the waveform view, joined from the pen at (0, 127): the sample nearest
// ViewOffset + i at x = i for i = 1, 1 + step, ... up to the view width and the recording's
// end, one pick per step once the view spans more than kMaxTraceSegments positions. The
// trace stops at the last element of `wave`, so a view past the recording's zero tail
// simply shows no trace there.
std::vector<TracePoint> WaveformTrace(std::span<const std::uint8_t> wave, std::int32_t sampleCount,
                                      float viewOffset, float viewWidth);

// The heights of the error plot at x = 1 to 300 (element x - 1) for the samples position - 149
// to position + 150: 255 - s, or s itself under `reverse`. Samples outside `wave` have no
// height, and the plot leaves a gap there.
std::vector<std::optional<float>> ErrorWaveHeights(std::span<const std::uint8_t> wave, std::int32_t position,
                                                   bool reverse);

}  // namespace tapirex::view
