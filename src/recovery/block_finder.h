#pragma once

#include <cstddef>
#include <vector>

#include "recovery/pulse_train.h"
#include "tape/family.h"

namespace tapirex::recovery {

enum class BlockKind { Header, Body };

// Where one block lies in a pulse train, with the timing learned from its leader and mark.
struct BlockLocation {
  BlockKind Kind = BlockKind::Header;
  tape::Family Family = tape::Family::Mz700;
  std::size_t LeaderStart = 0;  // pulse indices
  std::size_t MarkStart = 0;
  std::size_t DataStart = 0;  // first pulse after the mark's short run
  std::size_t SearchEnd = 0;  // where the next block's leader begins: copies lie before it
  int LeaderPulses = 0;
  int MarkLongs = 0;
  int MarkShorts = 0;
  BlockTiming Timing;  // where the data begins
  // At the leader's mean speed: for pulses far from the mark, at any phase of a flutter.
  BlockTiming MeanTiming;
};

// Finds every leader followed by a tape mark, in order. `sampleRate` turns the family
// limits into samples. The work is shared among the hardware's threads.
std::vector<BlockLocation> FindBlocks(const PulseTrain& train, int sampleRate);

// The same, with the pulses cut into pieces of `piecePulses` that are searched side by side
// (FindBlocks cuts a few per thread). Where the pieces fall changes nothing in the blocks.
std::vector<BlockLocation> FindBlocksInPieces(const PulseTrain& train, int sampleRate,
                                              std::size_t piecePulses);

}  // namespace tapirex::recovery
