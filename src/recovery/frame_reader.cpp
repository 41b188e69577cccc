#include "recovery/frame_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "recovery/pulse_runs.h"
#include "recovery/recovery_rules.h"
#include "recovery/speed_tracker.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Classifies pulses one at a time and follows the tape's speed, and how fast it changes.
class BitDecider {
 public:
  BitDecider(const PulseTrain& train, std::size_t position, std::size_t end, BlockTiming timing)
      : train_(&train), position_(position), end_(end), timing_(timing) {
    speed_.SetSlope(timing.Slope);
  }

  bool AtEnd() const { return position_ >= end_; }
  std::size_t Position() const { return position_; }
  void MoveTo(std::size_t position) { position_ = position; }
  BlockTiming Timing() const {
    BlockTiming now = timing_;
    now.Slope = speed_.Slope();
    return now;
  }
  // Starts following the speed afresh from `timing`.
  void Restart(const BlockTiming& timing) {
    timing_ = timing;
    speed_.SetSlope(timing.Slope);
  }
  // Whether a pulse read since the last call was a dropout rather than a pulse.
  bool TakeDropout() { return std::exchange(dropout_, false); }

  // The signed margin of the next pulse: above 0 long (a 1), below 0 short (a 0).
  float Next() {
    double period = train_->Period(position_++);
    bool joined = false;
    while (period < Rules().Frames.SplitPulseRatio * timing_.Short && !AtEnd()) {
      period += train_->Period(position_++);
      joined = true;
    }
    if (period > Rules().Frames.DropoutLongs * timing_.Long) dropout_ = true;
    const double halfGap = (timing_.Long - timing_.Short) / 2;
    const double margin = (period - timing_.Boundary()) / halfGap;
    // The likeliest sequence hands its periods on one clock, the speed's changes already
    // taken out: there is nothing to follow.
    if (train_->Reading() != PulseReading::Sequence) {
      if (std::abs(margin) >= Rules().Frames.TrackingMargin && !joined && !dropout_)
        Learn(period, margin > 0);
      // The speed goes on changing over the pulse, whatever it held; not over a dropout,
      // whose length says nothing of the speed.
      Scale(speed_.Pass(std::min(period, Rules().Frames.DropoutLongs * timing_.Long)));
    }
    const auto clamped = static_cast<float>(std::clamp(margin, -4.0, 4.0));
    if (joined) return clamped >= 0 ? Rules().Frames.JoinedPulseMargin : -Rules().Frames.JoinedPulseMargin;
    return clamped;
  }

 private:
  // A pulse tells the tape's speed, which moves both periods alike: during a run of 0x00
  // bytes only shorts are seen, yet the start pulses between them speed up as well. Its
  // own period also learns a little on its own, for the ratio of the two.
  void Learn(double period, bool isLong) {
    const BlockTiming before = timing_;
    Scale(speed_.Learn(period / (isLong ? timing_.Long : timing_.Short), period));
    double& learned = isLong ? timing_.Long : timing_.Short;
    learned += (period - learned) * Rules().Frames.TrackingWeight * (1 - Rules().Frames.SpeedShare);
    if (timing_.Long < Rules().Frames.MinimumLongToShort * timing_.Short) timing_ = before;
  }
  void Scale(double factor) {
    timing_.Short *= factor;
    timing_.Long *= factor;
  }

  const PulseTrain* train_;
  std::size_t position_;
  std::size_t end_;
  BlockTiming timing_;
  SpeedTracker speed_{Rules().Frames.TrackingWeight * Rules().Frames.SpeedShare, Rules().Frames.SlopeWeight};
  bool dropout_ = false;
};

// Frames before a re-alignment that may have been read out of step: as many as are tried
// ahead to tell a slip.
std::size_t SlipFrames() { return static_cast<std::size_t>(Rules().Frames.ResyncFrames); }
// Short pulses in a row that end a block: more than a 0x00 byte with a failed start pulse
// and the next start pulse.
constexpr std::size_t kEndShorts = kLongestDataShortRun + 2;
// Short pulses in a row that end a block before it has all its frames: more than 0x00
// bytes whose start pulses, squeezed by wow, were taken for short ones make before the
// framing is lost. A longer run loses the framing, which ends the copy where the run began
// all the same.
std::size_t GapShortsBeforeEnd() {
  return static_cast<std::size_t>((Rules().Frames.LostFrames - 1) * kBitsPerFrame + 1);
}

// Reads one frame from the decider's position; true when it begins with a long pulse, is
// whole and holds no dropout.
bool FrameStartsLong(BitDecider& decider) {
  const bool startsLong = decider.Next() >= 0;
  int bit = 0;
  for (; bit < 8 && !decider.AtEnd(); ++bit) decider.Next();
  return startsLong && bit == 8 && !decider.TakeDropout();
}

// Whether more than half of the next Frames.ResyncFrames frames from the decider's position
// begin with a long pulse, and whether all of `frames` do. Read a copy of the decider, so
// the reading itself does not move on, and stop as soon as the answer is known: in a
// leader or in noise every frame fails, and this runs at each of them.
bool MostFramesStartLong(BitDecider decider) {
  int good = 0;
  int bad = 0;
  while (!decider.AtEnd() && 2 * good <= Rules().Frames.ResyncFrames && 2 * bad < Rules().Frames.ResyncFrames)
    (FrameStartsLong(decider) ? good : bad) += 1;
  return 2 * good > Rules().Frames.ResyncFrames;
}
bool AllFramesStartLong(BitDecider decider, int frames) {
  for (int frame = 0; frame < frames; ++frame)
    if (decider.AtEnd() || !FrameStartsLong(decider)) return false;
  return true;
}

// Whether the next `frames` frames all begin with a long pulse and read like a tape's: most
// decisions sure and hardly one far off both periods. Noise (after the tape, in a dropout)
// passes the starts alone now and then over seconds of it, but its periods fall anywhere.
bool FramesReadLikeData(BitDecider decider, int frames) {
  int sure = 0;
  int wild = 0;
  for (int frame = 0; frame < frames; ++frame) {
    for (int pulse = 0; pulse < kBitsPerFrame; ++pulse) {
      if (decider.AtEnd()) return false;
      const float margin = decider.Next();
      if (pulse == 0 && margin < 0) return false;
      if (std::abs(margin) >= Rules().Verdict.WeakMargin) ++sure;
      if (std::abs(margin) >= Rules().Frames.WildMargin) ++wild;
    }
    if (decider.TakeDropout()) return false;
  }
  return sure >= Rules().Frames.RelockSureShare * frames * kBitsPerFrame &&
         wild <= Rules().Frames.RelockWildPulses;
}

// What a short start pulse says of the framing: noise failed it (the frames go on in step),
// the frames moved by a pulse or two (an edge lost or added), or they are out of step with
// no neighbouring step in sight (more edges lost, or damage): the framing is lost.
enum class Step { Kept, Moved, Lost };

// When the frame at the decider's position has a short start pulse, an edge may have been
// lost or added since the last frame: the frames that follow would all be out of step. If
// the frames from a neighbouring pulse all begin with long pulses while those from here
// do not, moves the decider there. Never moves before `earliest`.
Step Resynchronise(BitDecider& decider, std::size_t earliest) {
  // Noise fails a start bit now and then; out of step, about half of them fail.
  if (MostFramesStartLong(decider)) return Step::Kept;
  const std::size_t position = decider.Position();
  for (int distance = 1; distance <= Rules().Frames.ResyncReach; ++distance) {
    for (const int direction : {-1, 1}) {
      const auto offset = static_cast<std::ptrdiff_t>(direction * distance);
      if (offset < 0 && position < earliest + static_cast<std::size_t>(-offset)) continue;
      BitDecider moved = decider;
      moved.MoveTo(position + static_cast<std::size_t>(offset));
      if (moved.AtEnd() || !AllFramesStartLong(moved, Rules().Frames.ResyncFrames)) continue;
      decider = moved;
      return Step::Moved;
    }
  }
  return Step::Lost;
}

// The first pulse from `from` on where the framing holds again, or nothing before the end
// of the copy: the end of the pulses, or a run of short pulses that ends the block (the
// next copy after it is another reading).
std::optional<std::size_t> FindFramingAgain(const PulseTrain& train, const BitDecider& decider,
                                            std::size_t from) {
  BitDecider probe = decider;
  for (std::size_t k = from;; ++k) {
    probe.MoveTo(k);
    if (probe.AtEnd() || CountSteadyShorts(train, k, decider.Timing()) >=
                             static_cast<std::size_t>(Rules().Copies.CopyGapMinShorts))
      return std::nullopt;
    if (FramesReadLikeData(probe, Rules().Frames.RelockFrames)) return k;
  }
}

// How many of the last frames (those after `trusted`), counting back, start long when read
// `shift` pulses from where they were: in the step the reading has just found again. Out of
// step, a frame may well start long all the same (its first bit is the real start pulse's
// neighbour), so the slip may lie any number of frames back. The count ends with the first
// frame that does not start long in the new step, which is counted too: it may hold the
// slip itself.
std::size_t FramesInNewStep(const std::vector<Frame>& frames, std::size_t trusted, const BitDecider& decider,
                            std::ptrdiff_t shift) {
  std::size_t i = frames.size();
  while (i > trusted) {
    --i;
    const auto moved = static_cast<std::ptrdiff_t>(frames[i].Pulse) + shift;
    if (moved < 0) break;
    BitDecider probe = decider;
    probe.MoveTo(static_cast<std::size_t>(moved));
    if (probe.AtEnd() || !FrameStartsLong(probe)) break;
  }
  return frames.size() - i;
}

// Takes the margins from the last `count` frames: they may have been read out of step.
void MarkDoubtful(std::vector<Frame>& frames, std::size_t count) {
  for (std::size_t i = frames.size() - std::min(count, frames.size()); i < frames.size(); ++i) {
    frames[i].Bits.fill(0.0f);
    frames[i].Slipped = true;
  }
}

// How many of the last frames (those after `trusted`, at most SlipFrames()) the damage may
// have reached where the framing was lost to a silence, which begins at once: back to two
// frames in a row read surely. (A signal that fades, or turns to garbage, may have given
// sure frames before it: those keep SlipFrames() in doubt.)
std::size_t FramesBeforeLoss(const std::vector<Frame>& frames, std::size_t trusted) {
  const std::size_t limit = std::min(frames.size() - std::min(trusted, frames.size()), SlipFrames());
  const auto sure = [&](std::size_t fromEnd) {
    return frames[frames.size() - fromEnd].Margin() >= Rules().Frames.SureBeforeLoss;
  };
  for (std::size_t doubtful = 1; doubtful + 2 <= limit; ++doubtful)
    if (sure(doubtful + 1) && sure(doubtful + 2)) return doubtful;
  return limit;
}

// Whether the frames, of which the first `paced` follow one another undamaged, span about
// `blockFrames` frames of time: the pace of those frames, over the whole span, within two
// frames and a few per cent (frames of different bytes differ in length).
bool SpansBlockByTime(const std::vector<Frame>& frames, std::size_t paced, std::size_t blockFrames) {
  if (paced < Rules().Frames.PacingFrames || frames.size() <= paced) return false;
  const double pace = (frames[paced - 1].Position - frames.front().Position) / static_cast<double>(paced - 1);
  if (pace <= 0) return false;
  // The last frame read may be the closing pulse framed with what follows it.
  const double spanned = (frames.back().Position - frames.front().Position) / pace + 1;
  const double slack = 2 + Rules().Frames.PaceSlack * static_cast<double>(blockFrames);
  const auto total = static_cast<double>(blockFrames);
  return spanned >= total - slack && spanned <= total + 1 + slack;
}

}  // namespace

float Frame::Margin() const {
  float least = std::max(0.0f, Start);
  for (const float bit : Bits) least = std::min(least, std::abs(bit));
  return least;
}

std::optional<std::size_t> FindFraming(const PulseTrain& train, std::size_t from, std::size_t end,
                                       BlockTiming timing) {
  return FindFramingAgain(train, BitDecider(train, from, std::min(end, train.Count()), timing), from);
}

std::size_t CountFramesInStep(const PulseTrain& train, std::size_t start, std::size_t end, BlockTiming timing,
                              std::size_t frames, bool firstMayBeShort) {
  BitDecider decider(train, start, std::min(end, train.Count()), timing);
  std::size_t inStep = 0;
  while (inStep < frames && !decider.AtEnd()) {
    const bool startsLong = decider.Next() >= 0;
    int bit = 0;
    for (; bit < 8 && !decider.AtEnd(); ++bit) decider.Next();
    if (bit < 8 || decider.TakeDropout() || (!startsLong && !(firstMayBeShort && inStep == 0))) break;
    ++inStep;
  }
  return inStep;
}

CopyFrames ReadCopyFrames(const PulseTrain& train, std::size_t start, std::size_t end, BlockTiming timing,
                          std::size_t blockFrames, bool lengthKnown, CopyRole role) {
  const bool beginningLost = role == CopyRole::SecondBeginningLost;
  CopyFrames copy;
  copy.End = start;
  end = std::min(end, train.Count());
  BitDecider decider(train, start, end, timing);
  std::size_t lastFrameStart = start;
  std::size_t trusted = 0;  // frames before this were already marked doubtful
  int segment = beginningLost ? 1 : 0;
  int badStarts = 0;               // frames in a row whose start failed
  std::size_t firstBad = 0;        // the first of them, as an index into the frames ...
  std::size_t firstBadPulse = 0;   // ... and as a pulse
  int weakFrames = 0;              // frames in a row read weakly, failed starts among them
  std::size_t firstWeak = 0;       // the first of them, as an index into the frames ...
  std::size_t firstWeakPulse = 0;  // ... and as a pulse
  bool weakFromSilence = false;    // one of the first two held a silence: the signal went at once
  bool returning = false;          // no sure frame yet since the framing was found again
  // Frames from outOfStepFrom on were read out of step, no neighbouring step in sight: they
  // count as weak, so that the framing is lost and looked for again.
  bool outOfStep = false;
  std::size_t outOfStepFrom = 0;
  struct Relock {
    std::size_t Pulse = 0;   // where the framing was found again last
    std::size_t Frames = 0;  // the frames before it ...
    std::size_t End = 0;     // ... and the pulse after them
  };
  std::optional<Relock> relock;
  std::size_t goodFrames = 0;       // frames up to the last whose start held ...
  std::size_t goodEnd = start;      // ... and the pulse after it
  BlockTiming sureTiming = timing;  // the periods after the last sure frame
  // Once the framing was lost and found again, the reading goes on to the end of the block,
  // which may have one frame more: the closing pulse framed with the gap's shorts.
  while (copy.Frames.size() < blockFrames + (segment > 0 ? 1 : 0) && !decider.AtEnd()) {
    std::size_t frameStart = decider.Position();
    float startMargin = decider.Next();
    if (startMargin < 0) {
      // The block ends where a run of short pulses begins that no data holds.
      const std::size_t endShorts =
          lengthKnown && copy.Frames.size() < blockFrames ? GapShortsBeforeEnd() : kEndShorts;
      if (CountSteadyShorts(train, frameStart, decider.Timing()) >= endShorts) {
        copy.EndsAtGap = true;
        break;
      }
      BitDecider resynchronised = decider;
      resynchronised.MoveTo(frameStart);
      const Step step =
          copy.Frames.size() > trusted ? Resynchronise(resynchronised, lastFrameStart + 1) : Step::Kept;
      if (step == Step::Lost && !outOfStep) {
        outOfStep = true;
        outOfStepFrom = copy.Frames.size();
      }
      if (step == Step::Moved) {
        outOfStep = false;
        // The slip happened somewhere in the frames just read (a frame out of step still
        // starts with a long pulse half the time): none of their bits are to be trusted.
        const auto shift =
            static_cast<std::ptrdiff_t>(resynchronised.Position()) - static_cast<std::ptrdiff_t>(frameStart);
        MarkDoubtful(copy.Frames, std::max(std::min(copy.Frames.size() - trusted, SlipFrames()),
                                           FramesInNewStep(copy.Frames, trusted, resynchronised, shift)));
        trusted = copy.Frames.size();
        decider = resynchronised;
        frameStart = decider.Position();
        startMargin = decider.Next();
      }
    }
    Frame frame;
    frame.Start = startMargin;
    frame.Position = train.Start(frameStart);
    frame.Pulse = frameStart;
    frame.Segment = segment;
    int bit = 0;
    for (; bit < 8 && !decider.AtEnd(); ++bit) {
      const float margin = decider.Next();
      frame.Value = static_cast<std::uint8_t>(frame.Value << 1 | (margin >= 0 ? 1 : 0));
      frame.Bits[static_cast<std::size_t>(bit)] = margin;
    }
    if (bit < 8) break;  // the pulses ended inside the frame
    const bool dropout = decider.TakeDropout();
    if (startMargin < 0 || dropout) {
      if (badStarts == 0) {
        firstBad = copy.Frames.size();
        firstBadPulse = frameStart;
      }
      badStarts = dropout ? Rules().Frames.LostFrames : badStarts + 1;
    } else {
      badStarts = 0;
    }
    if (badStarts > 0 || outOfStep || frame.Margin() < Rules().Verdict.WeakMargin) {
      if (weakFrames == 0) {
        firstWeak = copy.Frames.size();
        firstWeakPulse = frameStart;
        weakFromSilence = false;
      }
      // A silence shorter than a frame may first cut the frame before it short.
      if (weakFrames < 2 && dropout) weakFromSilence = true;
      ++weakFrames;
    } else {
      weakFrames = 0;
    }
    // Where the framing was found again the signal may still be coming back: the frames
    // before the first sure one may hold pulses of the damage.
    if (returning && weakFrames > 0) {
      frame.Bits.fill(0.0f);
      frame.Slipped = true;
    } else {
      returning = false;
    }
    copy.Frames.push_back(frame);
    copy.End = decider.Position();
    lastFrameStart = frameStart;
    if (badStarts == 0) {
      goodFrames = copy.Frames.size();
      goodEnd = copy.End;
    }
    if (weakFrames == 0) sureTiming = decider.Timing();
    if (badStarts < Rules().Frames.LostFrames && weakFrames < Rules().Frames.LostWeakFrames) continue;

    // The framing is lost. What the pulses of the damage taught the decider is no guide:
    // it goes on from the periods of the last sure frame, and since the speed may have
    // changed any way over the damage, not from its slope.
    decider.Restart(SteadyTiming(sureTiming));
    // Where only short pulses follow the frames before the failed (or
    // the weak) ones, the copy simply ended (a block without a gap after it), and they are
    // garbage.
    const auto endsAt = [&](std::size_t pulse) {
      return CountSteadyShorts(train, pulse, decider.Timing()) >= kEndShorts;
    };
    if ((badStarts > 0 && endsAt(firstBadPulse)) || endsAt(firstWeakPulse)) {
      const bool atBad = badStarts > 0 && endsAt(firstBadPulse);
      copy.Frames.resize(atBad ? firstBad : firstWeak);
      copy.End = atBad ? firstBadPulse : firstWeakPulse;
      copy.EndsAtGap = true;
      break;
    }
    // Else the weak frames before them were read from the damage as well.
    copy.Frames.resize(firstWeak);
    copy.End = firstWeakPulse;
    // The frames just before may already have been read from a fading signal. Look for
    // the framing further on.
    MarkDoubtful(copy.Frames,
                 weakFromSilence
                     ? FramesBeforeLoss(copy.Frames, trusted)
                     : std::min(copy.Frames.size() - std::min(trusted, copy.Frames.size()), SlipFrames()));
    const std::optional<std::size_t> found = FindFramingAgain(train, decider, firstWeakPulse + 1);
    if (!found) break;
    if (outOfStep) {
      // Lost out of step: the step found again tells which frames before were read in
      // another, back to the one that may hold the slip.
      auto shift =
          static_cast<std::ptrdiff_t>((*found - firstWeakPulse) % static_cast<std::size_t>(kBitsPerFrame));
      if (shift > kBitsPerFrame / 2) shift -= kBitsPerFrame;
      BitDecider moved = decider;
      moved.MoveTo(*found);
      if (shift != 0) MarkDoubtful(copy.Frames, FramesInNewStep(copy.Frames, trusted, moved, shift));
    }
    relock = {*found, copy.Frames.size(), copy.End};
    decider.MoveTo(*found);
    trusted = copy.Frames.size();
    badStarts = 0;
    weakFrames = 0;
    outOfStep = false;
    returning = true;
    ++segment;
  }
  // The reading ended before the frames read out of step lost the framing: those, and when
  // as many ran on out of step as lose the framing, the frames before them that may hold
  // the slip. (At a copy's end its last frame looks out of step: what follows is the gap.)
  if (outOfStep && outOfStepFrom < copy.Frames.size()) {
    const std::size_t outOfStepFrames = copy.Frames.size() - outOfStepFrom;
    const bool ranOn = outOfStepFrames >= static_cast<std::size_t>(Rules().Frames.LostFrames);
    MarkDoubtful(copy.Frames, ranOn ? std::min(copy.Frames.size() - std::min(trusted, outOfStepFrom),
                                               outOfStepFrames + SlipFrames())
                                    : outOfStepFrames);
  }
  // More frames after the framing was found again than the block has, and no gap soon
  // after them (damage may add a frame or two, by a stretch repeated or framed noise):
  // they are the next copy's, whose beginning (and the gap before it) the same damage took.
  // Unless they span no more time than the block takes: then they are this copy's, read on
  // by one frame into whatever follows its end (hiss, after a one-copy tape).
  const auto gapSoon = [&] {
    for (std::size_t k = copy.End; k < std::min(end, copy.End + SlipFrames() * kBitsPerFrame); ++k)
      if (CountSteadyShorts(train, k, decider.Timing()) >= kEndShorts) return true;
    return false;
  };
  if (role == CopyRole::First && relock && !copy.EndsAtGap && copy.Frames.size() > blockFrames &&
      !gapSoon() && !(lengthKnown && SpansBlockByTime(copy.Frames, relock->Frames, blockFrames))) {
    copy.NextCopyStart = relock->Pulse;
    copy.Frames.resize(relock->Frames);
    copy.End = relock->End;
    --segment;
  }
  // Nothing but short pulses after the last frame whose start held: the recording ends
  // with the block's tail.
  if (!copy.EndsAtGap && !copy.NextCopyStart) {
    const std::size_t tail = CountShortRun(train, goodEnd, decider.Timing());
    if (tail >= Rules().Frames.TailShorts && goodEnd + tail >= end) {
      copy.Frames.resize(goodFrames);
      copy.End = goodEnd;
      copy.EndsAtGap = true;
    }
  }
  // Framing found again, and the frames end about where the block's length puts its end
  // when the time the damage took is counted in frames (at the pace of the frames before
  // it): the copy ran to its end, though neither a gap nor a tail follows (one copy, then
  // silence or noise), and the frames after the damage are placed by that end.
  if (!copy.EndsAtGap && !copy.NextCopyStart && relock && lengthKnown &&
      copy.Frames.size() <= blockFrames + 1 && SpansBlockByTime(copy.Frames, relock->Frames, blockFrames))
    copy.EndsAtGap = true;
  // A copy cut off (the recording ends, or a copy written only in part) ends in frames
  // read from whatever followed it.
  if (!copy.EndsAtGap && copy.Frames.size() < blockFrames) {
    const std::size_t tail =
        std::min(copy.Frames.size() - std::min(trusted, copy.Frames.size()), SlipFrames());
    for (std::size_t i = copy.Frames.size(); i-- > copy.Frames.size() - tail;)
      if (copy.Frames[i].Start < 0) {
        copy.Frames.resize(i);
        break;
      }
    MarkDoubtful(copy.Frames,
                 std::min(copy.Frames.size() - std::min(trusted, copy.Frames.size()), SlipFrames()));
  }
  copy.Segments = copy.Frames.empty() ? 0 : segment + (beginningLost ? 0 : 1);
  return copy;
}

}  // namespace tapirex::recovery
