#pragma once

#include <cstddef>

#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// The most pulses in a row, within the run of short pulses from pulse `k` (as
// CountShortRun counts it), that agree with each other as a leader's do. A gap the tape
// writes after a copy is steady; noise where the signal dropped out makes runs of pulses
// no longer than shorts too, but of scattered lengths.
std::size_t CountSteadyShorts(const PulseTrain& train, std::size_t k, const PulseTiming& timing);

}  // namespace tapirex::recovery
