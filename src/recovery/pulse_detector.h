#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// The pulses of one polarity, decided from their whole shapes (see DecidePulses).
struct DecidedPulses {
  std::vector<double> Starts;  // one more than Periods: where the last pulse ends
  std::vector<double> Periods;
  std::vector<float> Confidence;
  // 1 where a pulse was followed that is unlike the tape's: far fainter or louder, or fitting
  // neither template (a click, a burst, a silence); no decision there can be vouched for.
  std::vector<std::uint8_t> Unlike;
  PulseReading Reading = PulseReading::Shapes;

  PulseTrain Train() const { return PulseTrain(Starts, Periods, Confidence, Reading); }
};

// Decides the pulses that begin at `edges` (all of one direction, ascending; beside each the
// confidence the edge finder gave its pulse), on the conditioned signal `level`, whose
// first half is above the centre when `highFirst`.
//
// Wherever the pulses run steadily enough to follow (a leader, or data at a speed seen
// before), each pulse is weighed against both templates at once: a short pulse is low and
// then high again where a long one is still high and then low, so the signal summed over
// those two stretches says which it is, from about half the pulse rather than from the
// instant of one crossing. The next pulse then begins at the edge nearest where that
// decision puts it: a crossing added by noise elsewhere is ignored, and an edge lost to
// noise is bridged, so noise neither splits nor merges pulses. The speed is followed pulse
// by pulse; the periods handed on are on the tape's slowly followed clock, so that flutter
// does not reach the bits' thresholds. Where nothing can be followed (silence, noise, voice)
// the edges pass through as they are.
DecidedPulses DecidePulses(std::span<const double> edges, std::span<const float> edgeConfidence,
                           std::span<const float> level, bool highFirst, int sampleRate);

}  // namespace tapirex::recovery
