#pragma once

#include "recovery/frame_reader.h"

namespace tapirex::recovery {

// Leaves the pulses beside one far longer or shorter than either period weak. Such a pulse
// is no noise but damage: an edge moved, added or lost,
// and an edge belongs to two pulses. Its neighbour may then be misread with a margin that
// looks fine (a long pulse grown by as much as the next one shrank reads as long, the next
// as short), and two such misreadings can keep the count of 1 bits. How far counts as far
// follows the copy's own spread of margins: on a noisy tape pulses stray further.
void WeakenBesideMalformedPulses(CopyFrames& copy);

}  // namespace tapirex::recovery
