#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "recovery/frame_reader.h"

namespace tapirex::recovery {

// Where the frames of a block's copies lie in it: for every byte of the block (data, then
// the two checksum bytes), the index of the frame each copy read there, or -1.
struct BlockLayout {
  std::size_t Length = 0;  // data and checksum
  std::vector<std::array<int, 2>> FrameAt;
  bool LengthKnown = false;  // from a header or the block's kind, not from the frames
  // The second copy read as tape data but agreed with the first in too few bytes to be a
  // copy of the same block, and was left out: another recording over the block, maybe.
  bool SecondDisagrees = false;
};

// Places the copies' frames in the block. The first copy's first segment begins at byte 0;
// the second copy's first segment there too or a frame away (its first start pulse may
// be lost in the gap before it), wherever it agrees with the first copy. A segment found
// after damage (the first of a copy whose beginning was lost among them) is placed where
// its bytes agree with the other copy, else, when it runs to the end of the copy, by its
// end. A segment that fits nowhere is left out, as is a second copy that does not agree
// with the first at all (noise after a block read as frames; SecondDisagrees when it looked
// like tape data). Without `blockBytes` the
// length is that of the first copy's first segment (the second's when the first copy's
// beginning was lost), less a frame the closing pulse made when the checksum says so.
BlockLayout AlignCopies(const CopyFrames& first, const CopyFrames* second,
                        std::optional<std::size_t> blockBytes);

}  // namespace tapirex::recovery
