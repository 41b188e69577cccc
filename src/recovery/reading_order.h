#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "recovery/block_finder.h"
#include "recovery/block_reader.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// The samples of one channel of a recording, at their own resolution: floats at full scale
// +-1, or 8-bit unsigned ones.
using RecordingSamples = std::variant<std::span<const float>, std::span<const std::uint8_t>>;

// Reads the block at `location` in `train` (the pulses of one polarity straight from its
// edges, beginning with their high half when `highFirst`) from each of `readings` in turn
// (see kReadingOrder) until one verifies it; the edges' reading when none does. Each stage
// runs once per reading, in order: the block's stretch conditioned again, its pulses
// decided, the block found among them, read and judged. Beyond the edges only where no
// other reading verified a block over the edges' first copy (`servedElsewhere`): that
// reading serves as well, and a long block costs the most to read again.
BlockResult ReadBlockInTurn(const RecordingSamples& samples, int sampleRate, const PulseTrain& train,
                            bool highFirst, const BlockLocation& location, ExpectedLength length,
                            std::span<const PulseReading> readings,
                            std::span<const SampleSpan> servedElsewhere = {});

}  // namespace tapirex::recovery
