#include "recovery/working_rate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "recovery/recovery_rules.h"

namespace tapirex::recovery {
namespace {

inline float ValueOf(float sample) { return std::isfinite(sample) ? sample : 0.0f; }
inline float ValueOf(std::uint8_t sample) { return (static_cast<float>(sample) - 128) / 128; }

// The filter's taps from -reach to reach: a sinc cut off at 0.4 of the new rate, under a
// Blackman window, summing to 1.
std::vector<float> LowPassTaps(int step) {
  const int reach = Rules().Program.DecimationReach * step;
  const double cutoff = 0.4 / step;  // of the recording's rate
  std::vector<double> taps(static_cast<std::size_t>(2 * reach + 1));
  double sum = 0;
  for (int n = -reach; n <= reach; ++n) {
    const double x = 2 * cutoff * n;
    const double sinc = n == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double phase = std::numbers::pi * (n + reach) / reach;
    const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
    taps[static_cast<std::size_t>(n + reach)] = sinc * window;
    sum += sinc * window;
  }
  std::vector<float> normalised(taps.size());
  for (std::size_t i = 0; i < taps.size(); ++i) normalised[i] = static_cast<float>(taps[i] / sum);
  return normalised;
}

constexpr std::size_t kLanes = 8;

template <typename Sample>
std::vector<float> DecimateOf(std::span<const Sample> samples, int step) {
  step = std::max(1, step);
  std::vector<float> out((samples.size() + static_cast<std::size_t>(step) - 1) /
                         static_cast<std::size_t>(step));
  if (step == 1) {
    std::transform(samples.begin(), samples.end(), out.begin(), [](Sample s) { return ValueOf(s); });
    return out;
  }
  const std::vector<float> taps = LowPassTaps(step);
  const auto reach = static_cast<std::ptrdiff_t>(taps.size() / 2);
  const auto count = static_cast<std::ptrdiff_t>(samples.size());
  // The samples as floats with `reach` of the end samples repeated before and after, so that
  // every output is one plain sum.
  std::vector<float> padded(samples.size() + 2 * taps.size() / 2);
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(padded.size()); ++i)
    padded[static_cast<std::size_t>(i)] =
        ValueOf(samples[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i - reach, 0, count - 1))]);
  // The taps in lanes of kLanes summed apart, then together: one vector of sums.
  std::vector<float> lanes = taps;
  lanes.resize((taps.size() + kLanes - 1) / kLanes * kLanes, 0.0f);
  padded.resize(padded.size() + lanes.size() - taps.size(), padded.empty() ? 0.0f : padded.back());
  for (std::size_t j = 0; j < out.size(); ++j) {
    const float* at = padded.data() + j * static_cast<std::size_t>(step);
    std::array<float, kLanes> sums{};
    for (std::size_t t = 0; t < lanes.size(); t += kLanes)
      for (std::size_t lane = 0; lane < kLanes; ++lane) sums[lane] += lanes[t + lane] * at[t + lane];
    float sum = 0;
    for (const float part : sums) sum += part;
    out[j] = sum;
  }
  return out;
}

}  // namespace

int WorkingStep(int sampleRate) { return std::max(1, sampleRate / std::max(1, Rules().Program.WorkingRate)); }

std::vector<float> Decimate(std::span<const float> samples, int step) { return DecimateOf(samples, step); }

std::vector<float> Decimate(std::span<const std::uint8_t> samples, int step) {
  return DecimateOf(samples, step);
}

}  // namespace tapirex::recovery
