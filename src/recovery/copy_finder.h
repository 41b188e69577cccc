#pragma once

#include <cstddef>
#include <optional>

#include "recovery/block_finder.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// The pulse where the first copy's frames begin: at the end of the mark or one pulse later
// (a separating long pulse is there on some tapes and not on others), whichever reading
// keeps its start pulses long.
std::size_t FirstCopyStart(const PulseTrain& train, const BlockLocation& location);

// The pulse where the second copy's frames begin: after the first run of short pulses from
// pulse `from` (where the first copy's frames ended) that no data can hold. Nothing when
// that run is the next leader or there is none.
std::optional<std::size_t> SecondCopyStart(const PulseTrain& train, const BlockLocation& location,
                                           std::size_t from);

}  // namespace tapirex::recovery
