#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tapirex::recovery {

// How many samples of a recording at `sampleRate` one sample at the working rate stands for
// (Program.WorkingRate): a whole factor that brings a fast recording down to between the
// working rate and twice it, 1 for any slower one.
int WorkingStep(int sampleRate);

// `samples` at a `step`th of their rate: low-passed below the new rate's Nyquist frequency
// (a windowed sinc centred on each kept sample, so that nothing is delayed) and kept at every
// `step`th sample, sample j of the result standing at sample j * step of `samples`. Reads
// beyond the ends repeat the first or last sample. Floats have full scale at +-1, 8-bit
// samples become floats so. With a `step` of 1, the samples as floats.
std::vector<float> Decimate(std::span<const float> samples, int step);
std::vector<float> Decimate(std::span<const std::uint8_t> samples, int step);

}  // namespace tapirex::recovery
