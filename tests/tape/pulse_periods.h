#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tapirex::testing {

// The periods of a recording, in samples: the distance from each falling crossing of the
// centre to the next, with hysteresis so that noise near the centre makes no edge. A pulse
// whose first half is low starts at a falling edge; read `inverted` for one whose first
// half is high.
inline std::vector<double> PulsePeriods(std::span<const std::uint8_t> samples, bool inverted) {
  constexpr int kHysteresis = 16;
  std::vector<double> periods;
  bool high = true;
  std::size_t lastFall = 0;
  bool seenFall = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int s = inverted ? 255 - samples[i] : samples[i];
    if (high && s < 128 - kHysteresis) {
      high = false;
      if (seenFall) periods.push_back(static_cast<double>(i - lastFall));
      lastFall = i;
      seenFall = true;
    } else if (!high && s > 128 + kHysteresis) {
      high = true;
    }
  }
  return periods;
}

}  // namespace tapirex::testing
