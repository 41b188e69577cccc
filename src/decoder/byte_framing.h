#pragma once

#include "decoder/pulse_measure.h"

namespace tapirex::decoder {

// Classifies the pulse that has just completed at absolute index `p` as a bit, and frames
// a byte when it was the ninth.
FramingStep FramePulse(DecodeRun& run, std::int32_t p);

// Bit decoding (state 6) for the current sample. The part that runs on every sample is
// inline; a completed pulse goes to FramePulse.
inline FramingStep StepFraming(DecodeRun& run) {
  const std::int32_t p = run.SelStart + run.SampleOffset;

  // A stretch without low samples longer than two long pulses is a dropout.
  if (run.ByteCount > kDropoutTrackingAfterBytes && p > run.LastLowPosition + 2.0 * run.LongAverage)
    run.ErrorPosition = p;

  switch (MeasurePulse(run)) {
    case PulseStep::InPulse:
      run.LastLowPosition = p;
      return FramingStep::Continue;
    case PulseStep::NoPulse:
      return FramingStep::Continue;
    case PulseStep::PulseComplete:
      break;
  }
  return FramePulse(run, p);
}

}  // namespace tapirex::decoder
