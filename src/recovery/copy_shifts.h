#pragma once

#include <cstddef>
#include <vector>

#include "recovery/copy_alignment.h"
#include "recovery/frame_reader.h"

namespace tapirex::recovery {

// Bytes `First` to `Last` of a block, which both copies read in step by their own framing,
// but in which the pulses of the one are those of the other moved by one: noise merged two
// pulses of one copy and split another a few frames on, and every frame between still began
// with a long pulse. Either copy may be the one; bit by bit the two say nothing there.
struct ShiftedStretch {
  std::size_t First = 0;
  std::size_t Last = 0;
};

// The stretches of differing bytes, a few frames long at most, where the copies' pulses are
// each other's moved by one but for the two where the noise struck, ascending.
std::vector<ShiftedStretch> FindShiftedStretches(const BlockLayout& layout, const CopyFrames& first,
                                                 const CopyFrames& second);

}  // namespace tapirex::recovery
