#include "recovery/edge_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tapirex::recovery {
namespace {

// Conditioning widths in seconds.
constexpr double kBaselineSeconds = 2.0e-3;  // about two long pulses, four short ones
constexpr double kSmoothingSeconds = 80e-6;  // a third of a short half-pulse
constexpr double kEnvelopeSeconds = 2.0e-3;  // how fast the noise limit follows the level
// Shorter than the shortest half-pulse of any tape (an MZ-80B/2000 short half of 167 us
// played 70% fast), with room for the band limit rounding it.
constexpr double kShortestHalfSeconds = 60e-6;
// A stretch between crossings whose area is below this fraction of a flat half-pulse that
// long at the local mean level is noise. A real half-pulse, even rounded by the tape's band
// limit, has most of its flat area; a spike of noise across the centre has a sliver.
constexpr double kNoiseAreaFraction = 0.15;
constexpr std::size_t kProgressStride = 1 << 20;
// The signal is conditioned a chunk at a time, then segmented: two short loops that stay
// in the cache beat one long one. Divides the progress stride, so that falls on chunks.
constexpr std::size_t kChunkSamples = 4096;
static_assert(kProgressStride % kChunkSamples == 0);
// Stretches kept open for joining; older ones are final. Noise never runs to more than a
// few in a row that each are smaller than both neighbours.
constexpr std::size_t kOpenSegments = 48;
constexpr std::size_t kFinalisedAtOnce = 16;
// The confidence of a pulse is at most this: square pulses reach about 1.
constexpr float kMostConfidence = 1.5f;

std::int64_t HalfWidth(double seconds, int sampleRate) {
  return static_cast<std::int64_t>(std::max(0.0, std::round(seconds * sampleRate / 2)));
}

// The level that stays exact in a running sum: 8-bit steps as they are, floats widened.
inline double ValueOf(std::uint8_t sample) { return sample; }
inline double ValueOf(float sample) { return std::isfinite(sample) ? sample : 0.0; }
// How the running sums change from one sample to another: for bytes in integers, then
// widened once.
inline double Change(std::uint8_t added, std::uint8_t dropped) { return static_cast<int>(added) - dropped; }
inline double Change(float added, float dropped) { return ValueOf(added) - ValueOf(dropped); }

// The conditioned signal, sample by sample: the mean over a short window centred on the
// sample minus the mean over a long one. Reads beyond the ends of the span repeat the first
// or last sample, so none leaves it.
template <typename Sample>
class Conditioner {
 public:
  Conditioner(std::span<const Sample> samples, int sampleRate)
      : samples_(samples),
        last_(static_cast<std::int64_t>(samples.size()) - 1),
        baselineHalf_(HalfWidth(kBaselineSeconds, sampleRate)),
        smoothHalf_(HalfWidth(kSmoothingSeconds, sampleRate)),
        widest_(std::max(baselineHalf_, smoothHalf_)),
        baselineScale_(1.0 / static_cast<double>(2 * baselineHalf_ + 1)),
        smoothScale_(1.0 / static_cast<double>(2 * smoothHalf_ + 1)) {
    for (std::int64_t k = -baselineHalf_; k <= baselineHalf_; ++k) baselineSum_ += Clamped(k);
    for (std::int64_t k = -smoothHalf_; k <= smoothHalf_; ++k) smoothSum_ += Clamped(k);
  }

  // Conditions the next `count` samples into `levels`, in order from sample 0.
  void Fill(float* levels, std::size_t count) {
    const std::int64_t baselineHalf = baselineHalf_;
    const std::int64_t smoothHalf = smoothHalf_;
    const double baselineScale = baselineScale_;
    const double smoothScale = smoothScale_;
    double smoothSum = smoothSum_;
    double baselineSum = baselineSum_;
    std::int64_t index = index_;
    std::size_t k = 0;
    const auto put = [&] {
      levels[k++] = static_cast<float>(smoothSum * smoothScale - baselineSum * baselineScale);
    };
    // Moving from sample i to i + 1 reads i + 1 + half and i - half; inside the span, the
    // common case, without clamping.
    const std::int64_t insideTo = last_ - widest_ - 1;
    while (k < count && index < widest_) {
      put();
      Step(index++, smoothSum, baselineSum);
    }
    const Sample* at = samples_.data();
    while (k < count && index <= insideTo) {
      put();
      smoothSum += Change(at[index + 1 + smoothHalf], at[index - smoothHalf]);
      baselineSum += Change(at[index + 1 + baselineHalf], at[index - baselineHalf]);
      ++index;
    }
    while (k < count) {
      put();
      Step(index++, smoothSum, baselineSum);
    }
    smoothSum_ = smoothSum;
    baselineSum_ = baselineSum;
    index_ = index;
  }

 private:
  double Clamped(std::int64_t index) const {
    return ValueOf(samples_[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last_))]);
  }
  void Step(std::int64_t index, double& smoothSum, double& baselineSum) const {
    smoothSum += Clamped(index + 1 + smoothHalf_) - Clamped(index - smoothHalf_);
    baselineSum += Clamped(index + 1 + baselineHalf_) - Clamped(index - baselineHalf_);
  }

  std::span<const Sample> samples_;
  std::int64_t last_;
  std::int64_t baselineHalf_;
  std::int64_t smoothHalf_;
  std::int64_t widest_;
  double baselineScale_;
  double smoothScale_;
  double smoothSum_ = 0;
  double baselineSum_ = 0;
  std::int64_t index_ = 0;  // the sample whose level comes next
};

// A stretch of the conditioned signal on one side of the centre.
struct Segment {
  double Start = 0;   // the crossing where it begins, in samples
  double Area = 0;    // the levels summed over it: positive above the centre
  double Length = 0;  // in samples
  double Limit = 0;   // below this area it counts as noise
  float Envelope = 0;
};

// How near a stretch is to a flat half-pulse at the local mean level: about 1 when it is.
float Fidelity(const Segment& segment) {
  const double flat = static_cast<double>(segment.Envelope) * segment.Length;
  if (flat <= 0) return 0;
  return static_cast<float>(std::min<double>(kMostConfidence, std::abs(segment.Area) / flat));
}

// Cuts the conditioned signal into stretches at its centre crossings and joins every stretch
// too small to be a half-pulse to both its neighbours, smallest first (a stretch joins once
// it is smaller than both), so a cluster of crossings at a noisy edge leaves one edge and a
// spike inside a half-pulse leaves none. The surviving stretches' starts are the edges.
class Segmenter {
 public:
  Segmenter(EdgeTimes& edges, int sampleRate, double floor)
      : edges_(edges),
        envelopeWeight_(std::min(1.0, 1.0 / std::max(1.0, kEnvelopeSeconds * sampleRate))),
        limitPerLevel_(kNoiseAreaFraction * kShortestHalfSeconds * sampleRate),
        floor_(floor) {}

  void Feed(std::size_t first, const float* levels, std::size_t count) {
    double envelope = envelope_;
    double area = area_;
    float previous = previous_;
    bool positive = positive_;
    const double weight = envelopeWeight_;
    for (std::size_t k = 0; k < count; ++k) {
      const float level = levels[k];
      envelope += (std::abs(level) - envelope) * weight;
      if ((level > 0) != positive) {
        // The signs differ, so the difference is not zero.
        const double crossing = std::max(
            0.0, static_cast<double>(first + k) - 1 + static_cast<double>(previous) / (previous - level));
        Close(crossing, area, envelope);
        positive = level > 0;
        area = 0;
      }
      area += level;
      previous = level;
    }
    envelope_ = envelope;
    area_ = area;
    previous_ = previous;
    positive_ = positive;
    end_ = static_cast<double>(first + count);
  }

  void Finish() {
    Close(end_, area_, envelope_);
    while (!open_.empty()) Finalise(open_.size());
  }

 private:
  void Close(double crossing, double area, double envelope) {
    Segment segment;
    segment.Start = start_;
    segment.Area = area;
    segment.Length = crossing - start_;
    segment.Envelope = static_cast<float>(envelope);
    segment.Limit = limitPerLevel_ * std::max(envelope, floor_);
    start_ = crossing;
    open_.push_back(segment);
    while (open_.size() >= 3) {
      Segment& before = open_[open_.size() - 3];
      const Segment& middle = open_[open_.size() - 2];
      const Segment& after = open_.back();
      const double size = std::abs(middle.Area);
      if (size >= middle.Limit || size > std::abs(before.Area) || size > std::abs(after.Area)) break;
      before.Area += middle.Area + after.Area;
      before.Length += middle.Length + after.Length;
      before.Envelope = after.Envelope;
      before.Limit = std::max(before.Limit, after.Limit);
      open_.resize(open_.size() - 2);
    }
    if (open_.size() > kOpenSegments) Finalise(kFinalisedAtOnce);
  }

  // Makes the `count` oldest open stretches final: each one's start becomes an edge.
  void Finalise(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const Segment& segment = open_[i];
      if (first_) {
        // The recording's first stretch begins with the recording, not at a crossing.
        first_ = false;
        continue;
      }
      // A pulse is the stretch that starts at its edge and the next one.
      float confidence = Fidelity(segment);
      if (i + 1 < open_.size()) confidence = std::min(confidence, Fidelity(open_[i + 1]));
      if (segment.Area > 0) {
        edges_.Rising.push_back(segment.Start);
        edges_.RisingConfidence.push_back(confidence);
      } else {
        edges_.Falling.push_back(segment.Start);
        edges_.FallingConfidence.push_back(confidence);
      }
    }
    open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  EdgeTimes& edges_;
  double envelopeWeight_;
  double limitPerLevel_;
  double floor_;  // the least envelope the noise limit assumes: quantisation and dither
  std::vector<Segment> open_;
  double envelope_ = 0;
  double area_ = 0;
  double start_ = 0;
  double end_ = 0;
  float previous_ = 0;
  bool positive_ = false;
  bool first_ = true;
};

template <typename Sample>
EdgeTimes FindEdgesOf(std::span<const Sample> samples, int sampleRate, double floor,
                      const ProgressCallback& progress, std::vector<float>* level) {
  EdgeTimes edges;
  if (samples.size() < 2 || sampleRate <= 0) return edges;
  // One edge of each direction per short pulse, with a little to spare.
  const std::size_t expected = samples.size() / std::max(1, sampleRate / 2400);
  edges.Rising.reserve(expected);
  edges.Falling.reserve(expected);
  edges.RisingConfidence.reserve(expected);
  edges.FallingConfidence.reserve(expected);

  Conditioner<Sample> conditioner(samples, sampleRate);
  Segmenter segmenter(edges, sampleRate, floor);
  auto chunk = std::make_unique<std::array<float, kChunkSamples>>();
  if (level != nullptr) level->resize(samples.size());
  for (std::size_t first = 0; first < samples.size(); first += kChunkSamples) {
    if (progress && first % kProgressStride == 0)
      progress(static_cast<double>(first) / static_cast<double>(samples.size()));
    const std::size_t count = std::min(kChunkSamples, samples.size() - first);
    float* levels = level != nullptr ? level->data() + first : chunk->data();
    conditioner.Fill(levels, count);
    segmenter.Feed(first, levels, count);
  }
  segmenter.Finish();
  if (progress) progress(1.0);
  return edges;
}

// Quantisation and dither of silence stay below these levels (in the samples' own units):
// 0.4 of a step of 8 bits, or of 16 bits for recordings that have more.
constexpr double kFloorOfBytes = 0.4;
constexpr double kFloorOfFloats = 0.4 / 32768;

}  // namespace

EdgeTimes FindEdges(std::span<const float> samples, int sampleRate, const ProgressCallback& progress,
                    std::vector<float>* level) {
  return FindEdgesOf(samples, sampleRate, kFloorOfFloats, progress, level);
}

EdgeTimes FindEdges(std::span<const std::uint8_t> samples, int sampleRate, const ProgressCallback& progress,
                    std::vector<float>* level) {
  return FindEdgesOf(samples, sampleRate, kFloorOfBytes, progress, level);
}

}  // namespace tapirex::recovery
