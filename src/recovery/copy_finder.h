#pragma once

#include <cstddef>
#include <optional>

#include "recovery/block_finder.h"
#include "recovery/frame_reader.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// The pulse where the first copy's frames begin: at the end of the mark or one pulse later
// (a separating long pulse is there on some tapes and not on others), whichever reading
// keeps its start pulses long.
std::size_t FirstCopyStart(const PulseTrain& train, const BlockLocation& location);

struct SecondCopyPlace {
  std::size_t Start = 0;       // pulse where its frames are read from
  bool BeginningLost = false;  // they are found after damage that took its beginning
};

// Where the second copy's frames begin: after the first run of short pulses from where the
// first copy's frames ended that no data can hold; or, its beginning lost, where the first
// copy's reading found the next copy's framing, or where frames follow in step before any
// such run. Nothing when that run is the next leader or there is none.
std::optional<SecondCopyPlace> SecondCopyStart(const PulseTrain& train, const BlockLocation& location,
                                               const CopyFrames& first);

}  // namespace tapirex::recovery
