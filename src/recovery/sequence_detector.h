#pragma once

#include <cstdint>
#include <span>

#include "recovery/pulse_detector.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// Decides the pulses of a stretch of conditioned signal `level` as the likeliest sequence
// of short and long pulses there, all at once: every way of cutting the stretch into
// pulses of the two kinds is weighed by how well the signal fits each pulse's template
// (high for its first half, low for its second when `highFirst`), and the best one wins.
// No single crossing decides where a pulse ends, so noise at an edge neither splits nor
// merges pulses; a pulse the noise leaves in doubt is one that a nearly as good sequence
// reads as the other kind (a swap of two neighbours included), and its confidence says
// how much worse that sequence fits.
//
// `timing` gives the pulses' periods in samples where the stretch begins; the stretch
// should hold a leader to learn the tape's level and speed from, and the speed is followed
// along it. The periods handed on are on `timing`'s clock throughout, each at
// its kind's nominal length when the decision is sure and nearer the boundary between the
// kinds the less sure it is.
//
// A pulse unlike the tape's (a click, a burst, a silence), or fitting worse than usual over
// one of the `damage` stretches (samples where other evidence saw damage), is marked Unlike;
// it and its neighbours are handed on weak, since the damage may have made a shape of the
// other kind.
DecidedPulses DecideSequence(std::span<const float> level, bool highFirst, const BlockTiming& timing,
                             std::span<const SampleSpan> damage = {});

// The samples DecideSequence has been given in this process, all threads together: its work
// grows with them, so that tests can hold a scan's use of it to a bound.
std::uint64_t SequenceSamplesDecided();

}  // namespace tapirex::recovery
