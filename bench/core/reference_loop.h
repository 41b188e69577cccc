#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tapirex::bench {

struct ReferenceWidths {
  double SumSamples = 0;
  std::size_t Pulses = 0;
};

// The least work any decoder of this kind does per sample: compare the sample with the
// threshold, grow the width of the run below it, and interpolate once where the signal
// falls below. What the benchmarks hold the real decoder and intake against.
inline ReferenceWidths MeasureReferenceWidths(std::span<const std::uint8_t> samples, double threshold) {
  ReferenceWidths result;
  float width = 0;
  bool below = false;
  int previous = 255;
  for (const std::uint8_t sample : samples) {
    if (sample < threshold) {
      // Falling edge: the previous sample was at or above the threshold, so this divides by
      // a positive difference.
      if (!below) width = static_cast<float>((threshold - sample) / (previous - sample));
      below = true;
      width += 1;
    } else if (below) {
      result.SumSamples += width;
      ++result.Pulses;
      below = false;
    }
    previous = sample;
  }
  return result;
}

}  // namespace tapirex::bench
