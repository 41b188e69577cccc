#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tapirex::recovery {

// Sample positions (fractional) where the conditioned signal crosses its centre level,
// for each direction. A pulse of either polarity runs from one edge to the next edge of
// the same direction, so the two lists are the same recording read both ways up.
struct EdgeTimes {
  std::vector<double> Rising;
  std::vector<double> Falling;
};

// Called now and then with the fraction of the samples done, 0 to 1.
using ProgressCallback = std::function<void(double)>;

// Conditions 8-bit unsigned samples and finds their edges: a moving-average baseline
// (about 2 ms, so hum and drift vanish while the pulses stay), light smoothing against
// noise, and a decision level with hysteresis that follows the local amplitude, so quiet,
// loud, fading and clipped recordings all cross it. Each edge is placed at the zero
// crossing that led to it, interpolated between samples. Reads only `samples`.
EdgeTimes FindEdges(std::span<const std::uint8_t> samples, int sampleRate,
                    const ProgressCallback& progress = {});

}  // namespace tapirex::recovery
