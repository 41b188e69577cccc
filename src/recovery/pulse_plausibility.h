#pragma once

#include "recovery/frame_reader.h"

namespace tapirex::recovery {

// Leaves weak the pulses that damage may have turned without their margins showing it.
// A pulse far longer or shorter than either period, against the pulses around it, is
// damage, no noise: an edge moved, added or lost, and an edge belongs to two pulses. The
// neighbour pulled towards the boundary may have turned with a margin that still looks
// fine (a long pulse grown by as much as the next one shrank reads as long, the next as
// short), and two such misreadings can keep the count of 1 bits; between two malformed
// pulses close together (a burst) nothing can be trusted. How far counts as far follows
// the copy's own spread of margins: on a rough tape pulses stray further.
void WeakenBesideMalformedPulses(CopyFrames& copy);

}  // namespace tapirex::recovery
