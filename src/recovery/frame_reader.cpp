#include "recovery/frame_reader.h"

#include <algorithm>
#include <cmath>

#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Long and short may not drift closer than this ratio while tracking.
constexpr double kMinimumLongToShort = 1.3;
// Only decisions at least this sure teach the tracker.
constexpr double kTrackingMargin = 0.3;
// Margin given to a pulse that had to be joined from a split.
constexpr float kJoinedPulseMargin = 0.1f;

// Classifies pulses one at a time and follows the tape's speed.
class BitDecider {
 public:
  BitDecider(const PulseTrain& train, std::size_t position, PulseTiming timing)
      : train_(train), position_(position), timing_(timing) {}

  bool AtEnd() const { return position_ >= train_.Count(); }
  std::size_t Position() const { return position_; }

  // The signed margin of the next pulse: above 0 long (a 1), below 0 short (a 0).
  float Next() {
    double period = train_.Period(position_++);
    bool joined = false;
    while (period < kSplitPulseRatio * timing_.Short && !AtEnd()) {
      period += train_.Period(position_++);
      joined = true;
    }
    const double halfGap = (timing_.Long - timing_.Short) / 2;
    const double margin = (period - timing_.Boundary()) / halfGap;
    if (std::abs(margin) >= kTrackingMargin && !joined) Learn(period, margin > 0);
    const auto clamped = static_cast<float>(std::clamp(margin, -4.0, 4.0));
    if (joined) return clamped >= 0 ? kJoinedPulseMargin : -kJoinedPulseMargin;
    return clamped;
  }

 private:
  void Learn(double period, bool isLong) {
    double& learned = isLong ? timing_.Long : timing_.Short;
    const double before = learned;
    learned += (period - learned) * kTrackingWeight;
    if (timing_.Long < kMinimumLongToShort * timing_.Short) learned = before;
  }

  const PulseTrain& train_;
  std::size_t position_;
  PulseTiming timing_;
};

}  // namespace

float FrameReading::ByteMargin(std::size_t byte) const {
  float least = StartMargins[byte];
  for (int bit = 0; bit < 8; ++bit) least = std::min(least, BitMargins[byte * 8 + bit]);
  return least;
}

FrameReading ReadFrames(const PulseTrain& train, std::size_t start, PulseTiming timing,
                        std::size_t maxFrames, bool stopAtBadStart) {
  FrameReading reading;
  reading.End = start;
  BitDecider decider(train, start, timing);
  while (reading.Bytes.size() < maxFrames && !decider.AtEnd()) {
    const std::size_t frameStart = decider.Position();
    const float startMargin = decider.Next();
    if (startMargin < 0 && stopAtBadStart) {
      reading.StoppedAtBadStart = true;
      break;
    }
    std::uint8_t value = 0;
    float margins[8];
    int bit = 0;
    for (; bit < 8 && !decider.AtEnd(); ++bit) {
      const float margin = decider.Next();
      value = static_cast<std::uint8_t>(value << 1 | (margin >= 0 ? 1 : 0));
      margins[bit] = std::abs(margin);
    }
    if (bit < 8) break;  // the train ended inside the frame
    reading.Bytes.push_back(value);
    reading.BitMargins.insert(reading.BitMargins.end(), margins, margins + 8);
    reading.StartMargins.push_back(startMargin);
    reading.BytePositions.push_back(train.Start(frameStart));
    reading.End = decider.Position();
  }
  return reading;
}

}  // namespace tapirex::recovery
