#include "recovery/edge_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tapirex::recovery {
namespace {

// Conditioning widths in seconds.
constexpr double kBaselineSeconds = 2.0e-3;  // about two long pulses, four short ones
constexpr double kSmoothingSeconds = 80e-6;  // a third of a short half-pulse
constexpr double kEnvelopeSeconds = 2.0e-3;  // how fast the decision level follows
// Hysteresis as a fraction of the mean absolute level; the floor (in sample units) keeps
// dither and the last bit of quantisation noise in silence from making edges.
constexpr double kHysteresisFraction = 0.3;
constexpr double kHysteresisFloor = 0.4;
constexpr std::size_t kProgressStride = 1 << 20;
// The decision level is updated once per this many samples, from their mean absolute
// level: far faster than the envelope moves, and it keeps the per-sample loop short.
constexpr std::size_t kEnvelopeStride = 4;
// Levels are computed a chunk at a time, then decided on: two short loops that stay in
// the cache beat one long one. A multiple of the envelope stride that divides the
// progress stride, so both fall on chunk boundaries.
constexpr std::size_t kChunkSamples = 4096;
static_assert(kChunkSamples % kEnvelopeStride == 0 && kProgressStride % kChunkSamples == 0);

std::int64_t HalfWidth(double seconds, int sampleRate) {
  return static_cast<std::int64_t>(std::max(0.0, std::round(seconds * sampleRate / 2)));
}

// The conditioned signal, sample by sample: the smoothed samples minus the baseline, both
// sums over windows centred on the sample, scaled by the other's width so that the level
// stays an exact integer. Reads beyond the ends of the span repeat the first or last
// sample, so none leaves it.
class LevelStream {
 public:
  LevelStream(std::span<const std::uint8_t> samples, std::int64_t baselineHalf, std::int64_t smoothHalf)
      : samples_(samples),
        last_(static_cast<std::int64_t>(samples.size()) - 1),
        baselineHalf_(baselineHalf),
        smoothHalf_(smoothHalf),
        widest_(std::max(baselineHalf, smoothHalf)) {
    std::int64_t baselineSum = 0;
    std::int64_t smoothSum = 0;
    for (std::int64_t k = -baselineHalf_; k <= baselineHalf_; ++k) baselineSum += Clamped(k);
    for (std::int64_t k = -smoothHalf_; k <= smoothHalf_; ++k) smoothSum += Clamped(k);
    level_ = smoothSum * BaselineWidth() - baselineSum * SmoothWidth();
  }

  std::int64_t BaselineWidth() const { return 2 * baselineHalf_ + 1; }
  std::int64_t SmoothWidth() const { return 2 * smoothHalf_ + 1; }

  // Levels of the next out.size() samples, in order from sample 0.
  void Fill(std::span<std::int64_t> out) {
    // A step changes the level by at most 255 times the sum of the widths, which 32 bits
    // hold at any rate an int can state.
    const auto baselineWidth = static_cast<std::int32_t>(BaselineWidth());
    const auto smoothWidth = static_cast<std::int32_t>(SmoothWidth());
    std::size_t n = 0;
    while (n < out.size()) {
      // Moving from index_ to index_ + 1 reads index_ + 1 + half and index_ - half.
      if (index_ - widest_ < 0 || index_ + 1 + widest_ > last_) {
        out[n++] = level_;
        level_ += (Clamped(index_ + 1 + smoothHalf_) - Clamped(index_ - smoothHalf_)) * baselineWidth -
                  (Clamped(index_ + 1 + baselineHalf_) - Clamped(index_ - baselineHalf_)) * smoothWidth;
        ++index_;
        continue;
      }
      // Both windows lie inside the span: the common case, without clamping. Locals, so
      // that the stores to `out` cannot be taken to change them.
      const auto run = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(out.size() - n), last_ - widest_ - index_));
      const std::uint8_t* at = samples_.data() + index_;
      const std::uint8_t* baselineIn = at + 1 + baselineHalf_;
      const std::uint8_t* baselineOut = at - baselineHalf_;
      const std::uint8_t* smoothIn = at + 1 + smoothHalf_;
      const std::uint8_t* smoothOut = at - smoothHalf_;
      std::int64_t* level = out.data() + n;
      std::int64_t current = level_;
      for (std::size_t k = 0; k < run; ++k) {
        level[k] = current;
        current +=
            (smoothIn[k] - smoothOut[k]) * baselineWidth - (baselineIn[k] - baselineOut[k]) * smoothWidth;
      }
      level_ = current;
      index_ += static_cast<std::int64_t>(run);
      n += run;
    }
  }

 private:
  std::int32_t Clamped(std::int64_t index) const {
    return samples_[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last_))];
  }

  std::span<const std::uint8_t> samples_;
  std::int64_t last_;
  std::int64_t baselineHalf_;
  std::int64_t smoothHalf_;
  std::int64_t widest_;
  std::int64_t index_ = 0;  // the sample whose level is held
  std::int64_t level_ = 0;
};

// Turns levels into edges: the level crossing the centre is remembered, and becomes an
// edge once the level passes the hysteresis on the same side. The decision level depends
// on the levels alone, so it is worked out for a whole chunk first; then each edge is the
// first sample beyond it, found by a short loop with one predictable branch, and its
// crossing is the last one before it (the level is beyond the hysteresis, so on the
// edge's side of the centre), a few samples back. Edges alternate rising, falling, ...
class EdgeDecider {
 public:
  EdgeDecider(EdgeTimes& edges, double unit, int sampleRate)
      : edges_(edges),
        hysteresisFloor_(kHysteresisFloor * unit),
        envelopeWeight_(std::min(
            1.0, static_cast<double>(kEnvelopeStride) / std::max(1.0, kEnvelopeSeconds * sampleRate))),
        hysteresis_(static_cast<std::int64_t>(hysteresisFloor_)) {}

  // Decides on the levels of samples `first`, `first` + 1, ...; `first` is a multiple
  // of the envelope stride and levels.size() at most kChunkSamples.
  void Decide(std::size_t first, std::span<const std::int64_t> levels) {
    // Before the first sample the level counts as on its side already: no crossing there.
    if (first == 0) previous_ = levels[0];
    FollowEnvelope(levels);
    const std::size_t n = levels.size();
    std::size_t k = 0;
    while (true) {
      if (high_) {
        while (k < n && levels[k] >= -hysteresisAt_[k]) ++k;
      } else {
        while (k < n && levels[k] <= hysteresisAt_[k]) ++k;
      }
      if (k == n) break;
      high_ = !high_;
      (high_ ? edges_.Rising : edges_.Falling).push_back(CrossingBefore(first, levels, k));
    }
    lastCrossing_ = CrossingBefore(first, levels, n - 1);
    previous_ = levels.back();
  }

 private:
  // The decision level for each sample of the chunk. A new one holds from the last sample
  // of the stride it was measured on.
  void FollowEnvelope(std::span<const std::int64_t> levels) {
    double envelope = envelope_;
    std::int64_t hysteresis = hysteresis_;
    std::size_t k = 0;
    for (; k + kEnvelopeStride <= levels.size(); k += kEnvelopeStride) {
      std::int64_t strideSum = 0;
      for (std::size_t j = 0; j < kEnvelopeStride; ++j) {
        strideSum += std::abs(levels[k + j]);
        hysteresisAt_[k + j] = hysteresis;
      }
      envelope += (static_cast<double>(strideSum) / kEnvelopeStride - envelope) * envelopeWeight_;
      const double scaled = kHysteresisFraction * envelope;
      hysteresis = static_cast<std::int64_t>(scaled > hysteresisFloor_ ? scaled : hysteresisFloor_);
      hysteresisAt_[k + kEnvelopeStride - 1] = hysteresis;
    }
    // Only the recording's last few samples fall outside a whole stride.
    for (; k < levels.size(); ++k) hysteresisAt_[k] = hysteresis;
    envelope_ = envelope;
    hysteresis_ = hysteresis;
  }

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
  double hysteresisFloor_;
  double envelopeWeight_;
  double envelope_ = 0;  // mean absolute level, in scaled units
  std::int64_t hysteresis_;
  std::int64_t previous_ = 0;  // level of the sample before the chunk
  double lastCrossing_ = 0;    // none before the first: 0
  bool high_ = false;
  std::array<std::int64_t, kChunkSamples> hysteresisAt_;
};

}  // namespace

EdgeTimes FindEdges(std::span<const std::uint8_t> samples, int sampleRate, const ProgressCallback& progress) {
  EdgeTimes edges;
  if (samples.size() < 2 || sampleRate <= 0) return edges;
  // Roughly one edge of each direction per short pulse.
  const std::size_t expected = samples.size() / std::max(1, sampleRate / 2000);
  edges.Rising.reserve(expected);
  edges.Falling.reserve(expected);

  LevelStream levels(samples, HalfWidth(kBaselineSeconds, sampleRate),
                     HalfWidth(kSmoothingSeconds, sampleRate));
  EdgeDecider decider(edges, static_cast<double>(levels.SmoothWidth() * levels.BaselineWidth()), sampleRate);
  std::array<std::int64_t, kChunkSamples> chunk;
  for (std::size_t first = 0; first < samples.size(); first += kChunkSamples) {
    if (progress && first % kProgressStride == 0)
      progress(static_cast<double>(first) / static_cast<double>(samples.size()));
    const std::span<std::int64_t> part(chunk.data(), std::min(kChunkSamples, samples.size() - first));
    levels.Fill(part);
    decider.Decide(first, part);
  }
  if (progress) progress(1.0);
  return edges;
}

}  // namespace tapirex::recovery
