#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "recovery/block_reader.h"
#include "recovery/pulse_reading.h"
#include "recovery/pulse_train.h"
#include "recovery/tape_blocks.h"

namespace tapirex::recovery {

// The samples of one channel of a recording, at their own resolution: floats at full scale
// +-1, or 8-bit unsigned ones.
using RecordingSamples = std::variant<std::span<const float>, std::span<const std::uint8_t>>;

// One way to read a block: in which polarity, and how its pulses are decided.
struct BlockReading {
  std::size_t Polarity = kRising;
  PulseReading Pulses = PulseReading::Edges;
};

// The readings of `block` in the order they are tried: `order`'s first (the edges) in the
// polarity it is read in first, then in the other where it was found there too; then the
// rest of `order` in each polarity, the first polarity first.
std::vector<BlockReading> ReadingsOf(const TapeBlock& block,
                                     std::span<const PulseReading> order = kReadingOrder);

// Reads `block` (found in `trains`, the pulses of each polarity straight from its edges)
// from each of `readings` in turn until one verifies it; when none does, of its readings
// from the edges the one that leaves the fewest bytes in doubt, the first on a tie.
// Each stage runs once per reading, in order: beyond the edges, the block's stretch
// conditioned again, its pulses decided, the block found among them; then read and judged.
// A header that verifies but that no machine writes (PlausibleHeader) is read on as well.
BlockResult ReadBlockInTurn(const RecordingSamples& samples, int sampleRate,
                            const std::array<PulseTrain, 2>& trains, const TapeBlock& block,
                            ExpectedLength length, std::span<const BlockReading> readings);

// The readings ReadBlockInTurn has read blocks from in this process, all threads together:
// a scan's cost after its edges grows with them, so that tests can hold it to a bound.
std::uint64_t BlockReadingsMade();

}  // namespace tapirex::recovery
