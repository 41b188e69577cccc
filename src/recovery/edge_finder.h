#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tapirex::recovery {

// Sample positions (fractional) where the conditioned signal crosses its centre level,
// for each direction. A pulse of either polarity runs from one edge to the next edge of
// the same direction, so the two lists are the same recording read both ways up. Beside
// each edge, how sure the pulse that begins there is (see PulseTrain::Confidence).
struct EdgeTimes {
  std::vector<double> Rising;
  std::vector<double> Falling;
  std::vector<float> RisingConfidence;
  std::vector<float> FallingConfidence;
};

// Called now and then with the fraction of the samples done, 0 to 1.
using ProgressCallback = std::function<void(double)>;

// Conditions the samples and finds their edges: a moving-average baseline (about 2 ms, so
// hum and drift vanish while the pulses stay) and light smoothing against noise. Every
// stretch between two centre crossings is then weighed by its area (the signal summed
// over it, as a matched filter for a flat half-pulse would): a stretch too small to be a
// half-pulse of any tape is noise, and is joined to its neighbours, so that a spike of noise
// neither splits a pulse nor merges two. The limit follows the local amplitude, so quiet,
// loud, fading and clipped recordings all keep their edges. Each edge is placed at its
// crossing, interpolated between samples. Reads only `samples`.
//
// Float samples have full scale at +-1; 8-bit ones are unsigned with the centre at 128.
// With `level`, it receives the conditioned signal, one value per sample, for the decisions
// that weigh whole pulses. The work is shared among the hardware's threads; `progress` is
// called on the caller's thread only.
EdgeTimes FindEdges(std::span<const float> samples, int sampleRate, const ProgressCallback& progress = {},
                    std::vector<float>* level = nullptr);
EdgeTimes FindEdges(std::span<const std::uint8_t> samples, int sampleRate,
                    const ProgressCallback& progress = {}, std::vector<float>* level = nullptr);

// The same, with the recording cut into pieces of about `pieceSamples` that are read side by
// side (FindEdges cuts a few per thread). Where the pieces fall changes nothing in the
// edges, their confidences or the levels.
EdgeTimes FindEdgesInPieces(std::span<const float> samples, int sampleRate, std::size_t pieceSamples,
                            const ProgressCallback& progress = {}, std::vector<float>* level = nullptr);
EdgeTimes FindEdgesInPieces(std::span<const std::uint8_t> samples, int sampleRate, std::size_t pieceSamples,
                            const ProgressCallback& progress = {}, std::vector<float>* level = nullptr);

}  // namespace tapirex::recovery
