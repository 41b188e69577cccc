#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tapirex::recovery {

// What each stage of the scan made of a recording, as text one can compare: the pulses of
// each polarity (counts and a hash), the blocks found (where, family, timing), the frames
// of each copy read from the edges (how many, in how many segments, their margins summed
// up, a hash of their bytes) and the verdict on every program. Long sequences appear only
// as hashes, so that a change anywhere shows while the text stays a page long.
std::string DescribeStages(std::span<const float> samples, int sampleRate);

}  // namespace tapirex::recovery
