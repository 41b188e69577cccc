#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "recovery/block_finder.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// Polarities, as indices into a pair of trains: pulses from rising edges (the first half
// high), and from falling edges.
inline constexpr std::size_t kRising = 0;
inline constexpr std::size_t kFalling = 1;

// One block of the tape as the block finder found it in either polarity or both, with the
// polarity it is read in first. A side may hold programs saved on decks of opposite
// polarity, so each block has its own.
struct TapeBlock {
  std::array<std::optional<BlockLocation>, 2> Found;  // by polarity
  std::size_t First = kRising;

  const BlockLocation& Location() const { return *Found[First]; }
  // The other polarity, where the block was found in it too.
  std::optional<std::size_t> Other() const {
    const std::size_t other = 1 - First;
    return Found[other] ? std::optional<std::size_t>(other) : std::nullopt;
  }
};

// The blocks of both polarities (`blocks`, found in `trains`) merged into the tape's blocks
// in order: a block of one polarity is the same as one of the other whose mark lies over
// its own. Each is read first in the polarity whose tape mark is as the family's SAVE
// writes it; where both or neither are, in the polarity most blocks' marks are written in.
std::vector<TapeBlock> MergePolarities(const std::array<PulseTrain, 2>& trains,
                                       const std::array<std::vector<BlockLocation>, 2>& blocks);

}  // namespace tapirex::recovery
