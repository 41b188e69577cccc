#pragma once

#include <cstddef>
#include <span>

namespace tapirex::recovery {

// A stretch of the recording, in sample positions: Start inclusive, End exclusive.
struct SampleSpan {
  double Start = 0;
  double End = 0;
};

// How a train's pulses were decided: straight from the edges, one by one from their shapes,
// or as the likeliest sequence over a stretch; the last two again on the stretch through an
// equaliser fitted to the block's leader (a train's own reading is one of the first three:
// how its decider read it). Readings of a block are tried in this order.
enum class PulseReading { Edges, Shapes, Sequence, EqualisedShapes, EqualisedSequence };

// The decider an equalised reading uses.
constexpr PulseReading DeciderOf(PulseReading reading) {
  if (reading == PulseReading::EqualisedShapes) return PulseReading::Shapes;
  if (reading == PulseReading::EqualisedSequence) return PulseReading::Sequence;
  return reading;
}
constexpr bool Equalised(PulseReading reading) { return DeciderOf(reading) != reading; }

// The pulses of one polarity: pulse k runs from edge k to edge k + 1 (same direction), so
// its period is the whole pulse, both halves together. A view; the edges stay owned by
// their maker.
//
// Pulses decided one by one from their shapes carry their own periods, on a clock that the
// tape's fast speed changes (flutter) do not move, and how sure each decision was; pulses
// taken straight from edges have the edges' spacing and full confidence.
class PulseTrain {
 public:
  explicit PulseTrain(std::span<const double> edges) : starts_(edges) {}
  // `starts` holds one more entry than `periods` and `confidence`: where the last pulse ends.
  PulseTrain(std::span<const double> starts, std::span<const double> periods,
             std::span<const float> confidence, PulseReading reading)
      : starts_(starts), periods_(periods), confidence_(confidence), reading_(reading) {}

  std::size_t Count() const {
    if (!periods_.empty()) return periods_.size();
    return starts_.size() < 2 ? 0 : starts_.size() - 1;
  }
  // Period of pulse `k` in samples; `k` < Count().
  double Period(std::size_t k) const { return periods_.empty() ? starts_[k + 1] - starts_[k] : periods_[k]; }
  // Sample position where pulse `k` begins; `k` <= Count().
  double Start(std::size_t k) const { return starts_[k]; }
  // How sure the decision on pulse `k` is, from 0 (a guess) to about 1 (a clean pulse).
  float Confidence(std::size_t k) const { return confidence_.empty() ? 1.0f : confidence_[k]; }
  PulseReading Reading() const { return reading_; }

 private:
  std::span<const double> starts_;
  std::span<const double> periods_;
  std::span<const float> confidence_;
  PulseReading reading_ = PulseReading::Edges;
};

// The two pulse lengths of a block as measured, in samples, and the boundary between them
// (tape::PulseTiming is the nominal pulse, in microseconds).
struct BlockTiming {
  double Short = 0;
  double Long = 0;
  // How fast the tape's speed changes there: of the logarithm of the periods, per sample.
  double Slope = 0;
  double Boundary() const { return (Short + Long) / 2; }
};

// `timing` without its slope: for pulses far from where it was learned.
inline BlockTiming SteadyTiming(const BlockTiming& timing) { return {timing.Short, timing.Long, 0}; }

}  // namespace tapirex::recovery
