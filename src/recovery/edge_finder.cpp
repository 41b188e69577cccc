#include "recovery/edge_finder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tapirex::recovery {
namespace {

// Conditioning widths in seconds.
constexpr double kBaselineSeconds = 2.0e-3;   // about two long pulses, four short ones
constexpr double kSmoothingSeconds = 80e-6;   // a third of a short half-pulse
constexpr double kEnvelopeSeconds = 2.0e-3;   // how fast the decision level follows
// Hysteresis as a fraction of the mean absolute level; the floor (in sample units) keeps
// dither and the last bit of quantisation noise in silence from making edges.
constexpr double kHysteresisFraction = 0.3;
constexpr double kHysteresisFloor = 0.4;
constexpr std::size_t kProgressStride = 1 << 20;
// The decision level is updated once per this many samples, from their mean absolute
// level: far faster than the envelope moves, and it keeps the per-sample loop short.
constexpr std::size_t kEnvelopeStride = 4;

// Sum of `samples` over a window centred on an index that moves one sample at a time.
// Reads beyond the ends of the span repeat the first or last sample, so none leaves it.
class SlidingMean {
 public:
  SlidingMean(std::span<const std::uint8_t> samples, std::int64_t halfWidth)
      : samples_(samples),
        halfWidth_(halfWidth),
        last_(static_cast<std::int64_t>(samples.size()) - 1) {}

  // The sum over the window, 2 * halfWidth + 1 samples; calls must come with index 0, 1,
  // 2, ... in turn.
  std::int64_t SumAt(std::int64_t index) {
    if (index == 0) {
      sum_ = 0;
      for (std::int64_t k = -halfWidth_; k <= halfWidth_; ++k) sum_ += Clamped(k);
    } else if (index - halfWidth_ - 1 >= 0 && index + halfWidth_ <= last_) {
      // The window lies inside the span: the common case, without clamping.
      sum_ += samples_[static_cast<std::size_t>(index + halfWidth_)];
      sum_ -= samples_[static_cast<std::size_t>(index - halfWidth_ - 1)];
    } else {
      sum_ += Clamped(index + halfWidth_) - Clamped(index - halfWidth_ - 1);
    }
    return sum_;
  }
  std::int64_t Width() const { return 2 * halfWidth_ + 1; }

 private:
  std::int64_t Clamped(std::int64_t index) const {
    return samples_[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last_))];
  }

  std::span<const std::uint8_t> samples_;
  std::int64_t halfWidth_;
  std::int64_t last_;
  std::int64_t sum_ = 0;
};

std::int64_t HalfWidth(double seconds, int sampleRate) {
  return static_cast<std::int64_t>(std::max(0.0, std::round(seconds * sampleRate / 2)));
}

}  // namespace

EdgeTimes FindEdges(std::span<const std::uint8_t> samples, int sampleRate,
                    const ProgressCallback& progress) {
  EdgeTimes edges;
  if (samples.size() < 2 || sampleRate <= 0) return edges;
  // Roughly one edge of each direction per short pulse.
  const std::size_t expected = samples.size() / std::max(1, sampleRate / 2000);
  edges.Rising.reserve(expected);
  edges.Falling.reserve(expected);

  SlidingMean baseline(samples, HalfWidth(kBaselineSeconds, sampleRate));
  SlidingMean smoothed(samples, HalfWidth(kSmoothingSeconds, sampleRate));
  const double envelopeWeight = std::min(
      1.0, static_cast<double>(kEnvelopeStride) / std::max(1.0, kEnvelopeSeconds * sampleRate));

  // The level works in integers scaled by both window widths: exact and quick.
  const std::int64_t smoothWidth = smoothed.Width();
  const std::int64_t baselineWidth = baseline.Width();
  const double unit = static_cast<double>(smoothWidth * baselineWidth);

  double envelope = 0;  // mean absolute level, in scaled units
  std::int64_t strideSum = 0;
  auto hysteresis = static_cast<std::int64_t>(kHysteresisFloor * unit);
  std::int64_t previous = 0;
  double lastUpCrossing = 0;
  double lastDownCrossing = 0;
  bool high = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const std::int64_t level =
        smoothed.SumAt(index) * baselineWidth - baseline.SumAt(index) * smoothWidth;
    strideSum += level < 0 ? -level : level;
    if ((i + 1) % kEnvelopeStride == 0) {
      envelope += (static_cast<double>(strideSum) / kEnvelopeStride - envelope) * envelopeWeight;
      strideSum = 0;
      hysteresis = static_cast<std::int64_t>(
          std::max(kHysteresisFloor * unit, kHysteresisFraction * envelope));
    }
    if (i > 0 && (previous <= 0) != (level <= 0)) {
      const double crossing = static_cast<double>(i - 1) +
                              static_cast<double>(previous) / static_cast<double>(previous - level);
      (level > 0 ? lastUpCrossing : lastDownCrossing) = crossing;
    }
    if (!high && level > hysteresis) {
      high = true;
      edges.Rising.push_back(lastUpCrossing);
    } else if (high && level < -hysteresis) {
      high = false;
      edges.Falling.push_back(lastDownCrossing);
    }
    previous = level;
    if (progress && i % kProgressStride == 0)
      progress(static_cast<double>(i) / static_cast<double>(samples.size()));
  }
  if (progress) progress(1.0);
  return edges;
}

}  // namespace tapirex::recovery
