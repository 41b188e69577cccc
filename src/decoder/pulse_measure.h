#pragma once

// The step every measuring state performs on each sample. Inline: it runs once per sample
// of a recording, and a call per sample would cost as much as the work itself.

#include "decoder/decode_run.h"

namespace tapirex::decoder {

// Reads the sample at SelStart + SampleOffset into Sample (inverted under Invert). Returns
// false, reading nothing, when that index lies outside WaveData as it is now: the recording
// may have been replaced or shortened while the run yielded.
inline bool FetchSample(DecodeRun& run) {
  const std::int64_t index = std::int64_t{run.SelStart} + run.SampleOffset;
  const std::vector<std::uint8_t>& wave = run.Module.WaveData;
  if (index < 0 || index >= static_cast<std::int64_t>(wave.size())) return false;
  const std::uint8_t stored = wave[static_cast<std::size_t>(index)];
  run.Sample = run.Invert ? 255 - stored : stored;
  return true;
}

// The measurement with a fractional start by linear interpolation.
inline PulseStep MeasurePulse(DecodeRun& run) {
  const double sample = run.Sample;
  if (sample < run.Threshold) {
    if (run.PulseWidth == 0 && run.PrevSample != run.Sample) {
      // Share of the step from the previous sample that lies below the threshold.
      run.PulseWidth =
          static_cast<float>((run.Threshold - sample) / (static_cast<double>(run.PrevSample) - sample));
    }
    run.PulseWidth = run.PulseWidth + 1.0f;
    return PulseStep::InPulse;
  }
  return run.PulseWidth != 0 ? PulseStep::PulseComplete : PulseStep::NoPulse;
}

// The same counting whole samples only.
inline PulseStep CountPulse(DecodeRun& run) {
  if (run.Sample < run.Threshold) {
    run.PulseWidth = run.PulseWidth + 1.0f;
    return PulseStep::InPulse;
  }
  return run.PulseWidth != 0 ? PulseStep::PulseComplete : PulseStep::NoPulse;
}

}  // namespace tapirex::decoder
