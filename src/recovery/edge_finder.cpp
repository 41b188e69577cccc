#include "recovery/edge_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tapirex::recovery {
namespace {

// Conditioning widths in seconds.
constexpr double kBaselineSeconds = 2.0e-3;  // about two long pulses, four short ones
constexpr double kSmoothingSeconds = 80e-6;  // a third of a short half-pulse
constexpr double kEnvelopeSeconds = 2.0e-3;  // how fast the decision level follows
// Hysteresis as a fraction of the mean absolute level: low enough that short pulses,
// which the tape's band limit leaves smaller than long ones, still cross it on a fast
// tape. The floor (in sample units) keeps dither and the last bit of quantisation noise
// in silence from making edges.
constexpr double kHysteresisFraction = 0.2;
constexpr double kHysteresisFloor = 0.4;
constexpr std::size_t kProgressStride = 1 << 20;
// The decision level is updated once per this many samples, from their mean absolute
// level: far faster than the envelope moves, and it keeps the per-sample loop short.
constexpr std::size_t kEnvelopeStride = 4;
// The signal is conditioned a chunk at a time, then decided on: two short loops that
// stay in the cache beat one long one. A multiple of the envelope stride that divides the
// progress stride, so both fall on chunk boundaries.
constexpr std::size_t kChunkSamples = 4096;
static_assert(kChunkSamples % kEnvelopeStride == 0 && kProgressStride % kChunkSamples == 0);

std::int64_t HalfWidth(double seconds, int sampleRate) {
  return static_cast<std::int64_t>(std::max(0.0, std::round(seconds * sampleRate / 2)));
}

// Conditioned samples: the level of each and the hysteresis that holds for it, and one
// place more for a sentinel that ends the search for an edge in either direction.
struct ConditionedChunk {
  std::array<std::int64_t, kChunkSamples + 1> Level;
  std::array<std::int64_t, kChunkSamples + 1> Hysteresis;
  std::size_t Size = 0;
};

// The conditioned signal, sample by sample: the smoothed samples minus the baseline, both
// sums over windows centred on the sample, scaled by the other's width so that the level
// stays an exact integer; and the decision level, from the mean absolute level. Reads
// beyond the ends of the span repeat the first or last sample, so none leaves it.
class Conditioner {
 public:
  Conditioner(std::span<const std::uint8_t> samples, int sampleRate)
      : samples_(samples),
        last_(static_cast<std::int64_t>(samples.size()) - 1),
        baselineHalf_(HalfWidth(kBaselineSeconds, sampleRate)),
        smoothHalf_(HalfWidth(kSmoothingSeconds, sampleRate)),
        widest_(std::max(baselineHalf_, smoothHalf_)),
        // A step changes the level by at most 255 times the sum of the widths, which 32
        // bits hold at any rate an int can state.
        baselineWidth_(static_cast<std::int32_t>(2 * baselineHalf_ + 1)),
        smoothWidth_(static_cast<std::int32_t>(2 * smoothHalf_ + 1)),
        hysteresisFloor_(static_cast<std::int64_t>(
            kHysteresisFloor * static_cast<double>(std::int64_t{baselineWidth_} * smoothWidth_))),
        envelopeWeight_(std::min(
            1.0, static_cast<double>(kEnvelopeStride) / std::max(1.0, kEnvelopeSeconds * sampleRate))),
        hysteresis_(hysteresisFloor_) {
    std::int64_t baselineSum = 0;
    std::int64_t smoothSum = 0;
    for (std::int64_t k = -baselineHalf_; k <= baselineHalf_; ++k) baselineSum += Clamped(k);
    for (std::int64_t k = -smoothHalf_; k <= smoothHalf_; ++k) smoothSum += Clamped(k);
    level_ = smoothSum * baselineWidth_ - baselineSum * smoothWidth_;
  }

  // Conditions the next `count` samples (at most kChunkSamples), in order from sample 0.
  void Fill(ConditionedChunk& chunk, std::size_t count) {
    // Locals, so that the stores into the chunk cannot be taken to change them.
    const std::int64_t baselineHalf = baselineHalf_;
    const std::int64_t smoothHalf = smoothHalf_;
    const std::int32_t baselineWidth = baselineWidth_;
    const std::int32_t smoothWidth = smoothWidth_;
    std::int64_t index = index_;
    std::int64_t level = level_;
    double envelope = envelope_;
    std::int64_t hysteresis = hysteresis_;
    std::int64_t* levels = chunk.Level.data();
    std::int64_t* hysteresisAt = chunk.Hysteresis.data();
    std::size_t k = 0;
    // Moving from sample i to i + 1 reads i + 1 + half and i - half.
    const auto clampedStep = [this](std::int64_t i) { return ClampedStep(i); };
    const auto insideStep = [this, smoothHalf, baselineHalf, smoothWidth, baselineWidth](std::int64_t i) {
      const std::uint8_t* at = samples_.data() + i;
      return static_cast<std::int64_t>((at[1 + smoothHalf] - at[-smoothHalf]) * baselineWidth -
                                       (at[1 + baselineHalf] - at[-baselineHalf]) * smoothWidth);
    };
    const auto stride = [&](const auto& step) {
      std::int64_t strideSum = 0;
#pragma GCC unroll 4
      for (std::size_t j = 0; j < kEnvelopeStride; ++j) {
        levels[k + j] = level;
        strideSum += std::abs(level);
        level += step(index + static_cast<std::int64_t>(j));
      }
      index += static_cast<std::int64_t>(kEnvelopeStride);
      // A new decision level holds from the last sample of the stride it was measured on.
      for (std::size_t j = 0; j + 1 < kEnvelopeStride; ++j) hysteresisAt[k + j] = hysteresis;
      envelope += (static_cast<double>(strideSum) / kEnvelopeStride - envelope) * envelopeWeight_;
      // Truncation keeps order, so the larger of the truncated values is the truncated
      // larger one; in integers it needs no branch.
      hysteresis = std::max(hysteresisFloor_, static_cast<std::int64_t>(kHysteresisFraction * envelope));
      hysteresisAt[k + kEnvelopeStride - 1] = hysteresis;
      k += kEnvelopeStride;
    };
    // Strides whose windows all lie inside the span, the common case, need no clamping:
    // those from sample insideFrom to insideTo.
    const std::int64_t insideFrom = widest_;
    const std::int64_t insideTo = last_ - widest_ - static_cast<std::int64_t>(kEnvelopeStride);
    while (k + kEnvelopeStride <= count && (index < insideFrom || index > insideTo)) stride(clampedStep);
    while (k + kEnvelopeStride <= count && index <= insideTo) stride(insideStep);
    while (k + kEnvelopeStride <= count) stride(clampedStep);
    // Only the recording's last few samples fall outside a whole stride.
    for (; k < count; ++k) {
      levels[k] = level;
      hysteresisAt[k] = hysteresis;
      level += ClampedStep(index++);
    }
    chunk.Size = count;
    index_ = index;
    level_ = level;
    envelope_ = envelope;
    hysteresis_ = hysteresis;
  }

 private:
  std::int32_t Clamped(std::int64_t index) const {
    return samples_[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last_))];
  }
  // How the level changes from sample `index` to the next.
  std::int64_t ClampedStep(std::int64_t index) const {
    return (Clamped(index + 1 + smoothHalf_) - Clamped(index - smoothHalf_)) * baselineWidth_ -
           (Clamped(index + 1 + baselineHalf_) - Clamped(index - baselineHalf_)) * smoothWidth_;
  }

  std::span<const std::uint8_t> samples_;
  std::int64_t last_;
  std::int64_t baselineHalf_;
  std::int64_t smoothHalf_;
  std::int64_t widest_;
  std::int32_t baselineWidth_;
  std::int32_t smoothWidth_;
  std::int64_t hysteresisFloor_;
  double envelopeWeight_;
  std::int64_t index_ = 0;  // the sample whose level is held
  std::int64_t level_ = 0;
  double envelope_ = 0;  // mean absolute level, in scaled units
  std::int64_t hysteresis_;
};

// Turns conditioned samples into edges: the level crossing the centre is remembered, and
// becomes an edge once the level passes the hysteresis on the same side. Each edge is the
// first sample beyond it, found by a short loop with one predictable branch, and its
// crossing is the last one before it (the level is beyond the hysteresis, so on the
// edge's side of the centre), a few samples back. Edges alternate rising, falling, ...
class EdgeDecider {
 public:
  explicit EdgeDecider(EdgeTimes& edges) : edges_(edges) {}

  // Decides on the chunk that starts at sample `first`.
  void Decide(std::size_t first, ConditionedChunk& chunk) {
    const std::size_t n = chunk.Size;
    const std::span<const std::int64_t> levels(chunk.Level.data(), n);
    // Level 0 beyond a hysteresis of -1 counts as crossing it both ways.
    chunk.Level[n] = 0;
    chunk.Hysteresis[n] = -1;
    const std::int64_t* level = chunk.Level.data();
    const std::int64_t* hysteresis = chunk.Hysteresis.data();
    // Before the first sample the level counts as on its side already: no crossing there.
    if (first == 0) previous_ = levels[0];
    bool high = high_;
    std::size_t k = 0;
    while (true) {
      if (high) {
        while (level[k] >= -hysteresis[k]) ++k;
      } else {
        while (level[k] <= hysteresis[k]) ++k;
      }
      if (k == n) break;
      high = !high;
      (high ? edges_.Rising : edges_.Falling).push_back(CrossingBefore(first, levels, k));
    }
    high_ = high;
    lastCrossing_ = CrossingBefore(first, levels, n - 1);
    previous_ = levels.back();
  }

 private:
  // Where the level last crossed the centre at or before sample `k` of the chunk,
  // interpolated between samples; an earlier chunk's last crossing when none is in this.
  double CrossingBefore(std::size_t first, std::span<const std::int64_t> levels, std::size_t k) const {
    for (std::size_t at = k + 1; at-- > 0;) {
      const std::int64_t before = at == 0 ? previous_ : levels[at - 1];
      if ((before > 0) == (levels[at] > 0)) continue;
      return static_cast<double>(first + at - 1) +
             static_cast<double>(before) / static_cast<double>(before - levels[at]);
    }
    return lastCrossing_;
  }

  EdgeTimes& edges_;
  std::int64_t previous_ = 0;  // level of the sample before the chunk
  double lastCrossing_ = 0;    // none before the first: 0
  bool high_ = false;
};

}  // namespace

EdgeTimes FindEdges(std::span<const std::uint8_t> samples, int sampleRate, const ProgressCallback& progress) {
  EdgeTimes edges;
  if (samples.size() < 2 || sampleRate <= 0) return edges;
  // One edge of each direction per short pulse, with a little to spare.
  const std::size_t expected = samples.size() / std::max(1, sampleRate / 2400);
  edges.Rising.reserve(expected);
  edges.Falling.reserve(expected);

  Conditioner conditioner(samples, sampleRate);
  EdgeDecider decider(edges);
  auto chunk = std::make_unique<ConditionedChunk>();
  for (std::size_t first = 0; first < samples.size(); first += kChunkSamples) {
    if (progress && first % kProgressStride == 0)
      progress(static_cast<double>(first) / static_cast<double>(samples.size()));
    conditioner.Fill(*chunk, std::min(kChunkSamples, samples.size() - first));
    decider.Decide(first, *chunk);
  }
  if (progress) progress(1.0);
  return edges;
}

}  // namespace tapirex::recovery
