#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "decoder/pulse_measure.h"

namespace tapirex::decoder {

inline constexpr std::int32_t kStartBit = 8;
inline constexpr std::int32_t kFrameComplete = -1;

// Stores the byte of a frame whose nine pulses are in, once its start bit has been checked,
// and reports it (which yields to the windows).
FramingStep CompleteFrame(DecodeRun& run, std::int32_t p);

// The values bit decoding reads and writes on every sample. Bit decoding runs over nearly
// every sample of a recording, so its loop keeps these in registers and writes them back
// to the run only when a pulse completes.
struct FramingRegisters {
  std::int32_t Sample = 0;
  std::int32_t PrevSample = 0;  // always a whole sample value
  float PulseWidth = 0;
  std::int32_t LastLowPosition = 0;
  std::int32_t ErrorPosition = 0;
};

// The run's limits in integer form, exact for whole sample values and positions.
struct FramingLimits {
  // A sample s is below the threshold exactly when s < LowestNotBelow.
  std::int32_t LowestNotBelow = 0;
  double Threshold = 0;
  // A position p is past a dropout exactly when p - LastLowPosition > DropoutGap.
  std::int64_t DropoutGap = 0;
  bool TrackDropouts = false;
  // Pulses narrower than this are 0 bits.
  double DifferenceLevel = 0;

  explicit FramingLimits(const DecodeRun& run) : Threshold(run.Threshold) {
    // s < t for a whole s is s < ceil(t); NaN is never above a sample.
    const double ceiling = std::ceil(run.Threshold);
    LowestNotBelow = std::isnan(ceiling) ? -1 : static_cast<std::int32_t>(std::clamp(ceiling, -1.0, 256.0));
    // d > g for a whole d is d > floor(g); the sum LastLowPosition + g is exact in double.
    const double gap = std::floor(2.0 * run.LongAverage);
    constexpr double kFar = 1e18;
    DropoutGap = std::isnan(gap) ? std::numeric_limits<std::int64_t>::max()
                                 : static_cast<std::int64_t>(std::clamp(gap, -kFar, kFar));
    TrackDropouts = run.ByteCount > kDropoutTrackingAfterBytes;
    DifferenceLevel = run.DifferenceRatio * run.ShortAverage;
  }
};

// The per-sample part of bit decoding at absolute index `p`: the dropout test, then the
// pulse measurement. Returns true when the sample completes a pulse.
inline bool FramingSampleCompletesPulse(FramingRegisters& r, const FramingLimits& limits, std::int32_t p) {
  // A stretch without low samples longer than two long pulses is a dropout.
  if (limits.TrackDropouts && std::int64_t{p} - r.LastLowPosition > limits.DropoutGap) r.ErrorPosition = p;
  if (r.Sample < limits.LowestNotBelow) {
    if (r.PulseWidth == 0 && r.PrevSample != r.Sample) {
      // Share of the step from the previous sample that lies below the threshold.
      r.PulseWidth =
          static_cast<float>((limits.Threshold - r.Sample) / (static_cast<double>(r.PrevSample) - r.Sample));
    }
    r.PulseWidth = r.PulseWidth + 1.0f;
    r.LastLowPosition = p;
    return false;
  }
  return r.PulseWidth != 0;
}

// Classifies the pulse that has just completed at absolute index `p` as the next bit of the
// frame. Returns true when it was the frame's ninth.
inline bool ClassifyPulse(DecodeRun& run, FramingRegisters& r, const FramingLimits& limits, std::int32_t p) {
  run.FrameBits[static_cast<std::size_t>(run.BitIndex)] = r.PulseWidth < limits.DifferenceLevel ? 0 : 1;
  if (run.BitIndex == kStartBit) r.ErrorPosition = p;
  r.PulseWidth = 0;
  --run.BitIndex;
  return run.BitIndex == kFrameComplete;
}

// Bit decoding from SampleOffset to the end of the window. Returns StartBitFailed with
// SampleOffset on the failing sample, Stopped when the front end asked to stop; anything
// else means the pass ran out (the window, the recording or ByteBuffer).
FramingStep DecodeBits(DecodeRun& run);

}  // namespace tapirex::decoder
