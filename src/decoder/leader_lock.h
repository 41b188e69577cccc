#pragma once

#include <cstdint>

#include "decoder/decode_run.h"

namespace tapirex::decoder {

// First pass: collect 21 pulses; the first 16 must agree with the second. Returns the
// offset at which the second pass starts.
std::int32_t LockOntoLeader(DecodeRun& run);

// Second pass from `start`: calibration, then bit decoding over the rest of the window.
// Leaves SampleOffset where the pass stopped (one past the window when it ran through).
// Returns false when the front end asked to stop.
bool CalibrateAndDecode(DecodeRun& run, std::int32_t start);

}  // namespace tapirex::decoder
