#pragma once

#include <cstddef>

#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// The run of short pulses from pulse `k` (as CountShortRun counts it) when it can be a gap
// the tape writes after a copy, else 0: some kCopyGapMinShorts of its pulses in a row (all
// of them, in a shorter run) agree with each other as a leader's do. Noise where the
// signal dropped out makes runs of pulses no longer than shorts too, but of scattered
// lengths.
std::size_t CountGapShorts(const PulseTrain& train, std::size_t k, const PulseTiming& timing);

}  // namespace tapirex::recovery
