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
      : train_(&train), position_(position), timing_(timing) {}

  bool AtEnd() const { return position_ >= train_->Count(); }
  std::size_t Position() const { return position_; }
  void MoveTo(std::size_t position) { position_ = position; }

  // The signed margin of the next pulse: above 0 long (a 1), below 0 short (a 0).
  float Next() {
    double period = train_->Period(position_++);
    bool joined = false;
    while (period < kSplitPulseRatio * timing_.Short && !AtEnd()) {
      period += train_->Period(position_++);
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

  const PulseTrain* train_;
  std::size_t position_;
  PulseTiming timing_;
};

// Frames tried ahead when deciding whether the reading has fallen out of step.
constexpr int kResyncFrames = 8;
// How far (in pulses) a lost or extra edge may have moved the frames.
constexpr int kResyncReach = 2;
// Frames before a re-alignment that may have been read out of step.
constexpr std::size_t kSlipFrames = kResyncFrames;

// Reads one frame from the decider's position; true when it begins with a long pulse.
bool FrameStartsLong(BitDecider& decider) {
  const bool startsLong = decider.Next() >= 0;
  for (int bit = 0; bit < 8 && !decider.AtEnd(); ++bit) decider.Next();
  return startsLong;
}

// Whether more than half of the next kResyncFrames frames from the decider's position
// begin with a long pulse, and whether all of them do. Reads a copy of the decider, so
// the reading itself does not move on, and stops as soon as the answer is known: in a
// leader or in noise every frame fails, and this runs at each of them.
bool MostFramesStartLong(BitDecider decider) {
  int good = 0;
  int bad = 0;
  while (!decider.AtEnd() && 2 * good <= kResyncFrames && 2 * bad < kResyncFrames)
    (FrameStartsLong(decider) ? good : bad) += 1;
  return 2 * good > kResyncFrames;
}
bool AllFramesStartLong(BitDecider decider) {
  for (int frame = 0; frame < kResyncFrames; ++frame)
    if (decider.AtEnd() || !FrameStartsLong(decider)) return false;
  return true;
}

// When the frame at the decider's position has a short start pulse, an edge may have been
// lost or added since the last frame: the frames that follow would all be out of step. If
// the frames from a neighbouring pulse all begin with long pulses while those from here
// do not, moves the decider there and returns true. Never moves before `earliest`.
bool Resynchronise(BitDecider& decider, const PulseTrain& train, std::size_t earliest) {
  // Noise fails a start bit now and then; out of step, about half of them fail.
  if (MostFramesStartLong(decider)) return false;
  const std::size_t position = decider.Position();
  for (int distance = 1; distance <= kResyncReach; ++distance) {
    for (const int direction : {-1, 1}) {
      const auto offset = static_cast<std::ptrdiff_t>(direction * distance);
      if (offset < 0 && position < earliest + static_cast<std::size_t>(-offset)) continue;
      const std::size_t candidate = position + static_cast<std::size_t>(offset);
      if (candidate >= train.Count()) continue;
      BitDecider moved = decider;
      moved.MoveTo(candidate);
      if (!AllFramesStartLong(moved)) continue;
      decider = moved;
      return true;
    }
  }
  return false;
}

}  // namespace

float FrameReading::ByteMargin(std::size_t byte) const {
  float least = StartMargins[byte];
  for (int bit = 0; bit < 8; ++bit) least = std::min(least, BitMargins[byte * 8 + bit]);
  return least;
}

FrameReading ReadFrames(const PulseTrain& train, std::size_t start, PulseTiming timing, std::size_t maxFrames,
                        bool stopAtBadStart) {
  FrameReading reading;
  reading.End = start;
  BitDecider decider(train, start, timing);
  std::size_t lastFrameStart = start;
  std::size_t trustedFrames = 0;  // frames before this were already marked across a slip
  while (reading.Bytes.size() < maxFrames && !decider.AtEnd()) {
    std::size_t frameStart = decider.Position();
    float startMargin = decider.Next();
    if (startMargin < 0 && !reading.Bytes.empty()) {
      BitDecider resynchronised = decider;
      resynchronised.MoveTo(frameStart);
      if (Resynchronise(resynchronised, train, lastFrameStart + 1)) {
        // The slip happened somewhere in the frames just read (a frame out of step still
        // starts with a long pulse half the time): none of their bits are to be trusted.
        const std::size_t doubtful = std::min(reading.Bytes.size() - trustedFrames, kSlipFrames);
        std::fill(reading.BitMargins.end() - static_cast<std::ptrdiff_t>(8 * doubtful),
                  reading.BitMargins.end(), 0.0f);
        std::fill(reading.Slipped.end() - static_cast<std::ptrdiff_t>(doubtful), reading.Slipped.end(), true);
        trustedFrames = reading.Bytes.size();
        decider = resynchronised;
        frameStart = decider.Position();
        startMargin = decider.Next();
        ++reading.Resynchronisations;
      }
    }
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
    reading.Slipped.push_back(false);
    reading.End = decider.Position();
    lastFrameStart = frameStart;
  }
  return reading;
}

}  // namespace tapirex::recovery
