#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/bit_repair.h"

namespace tapirex::recovery {

// The changes to `reading` (a full reading of a block: data, then the checksum) that the
// bit margins `margins` (8 per byte, above 0 for a 1) do not rule out: bits they weakly
// support, or contradict; and swaps of neighbouring bits of opposite values that both are
// weak. Weak means far outside where ordinary pulses stray (`spread`, see MarginSpread).
// Bytes at `settled` (ascending) and bits in `flipped` are left as they are. With
// `likelihoodMargins` (see Verdict.SureLikelihood), a pair's margins say how likely its swap is.
std::vector<DoubtfulChange> DoubtfulChanges(std::span<const std::uint8_t> reading,
                                            std::span<const float> margins, float spread,
                                            const std::vector<std::size_t>& settled,
                                            const std::vector<DoubtfulBit>& flipped = {},
                                            bool likelihoodMargins = false);

}  // namespace tapirex::recovery
