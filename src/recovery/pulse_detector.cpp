#include "recovery/pulse_detector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// The conditioned signal summed over [from, to) samples, each sample covering the half
// sample either side of it; also the sum of its magnitudes.
struct Sums {
  double Signed = 0;
  double Magnitude = 0;
  double Square = 0;
  double Least = 0;  // the lowest and highest sample
  double Most = 0;
  double Length = 0;
};
Sums SumOver(std::span<const float> level, double from, double to) {
  Sums sums;
  if (!(to > from) || from < 0) return sums;
  // Sample i covers [i - 0.5, i + 0.5): the end samples count in part, the others whole.
  const auto first = static_cast<std::size_t>(std::floor(from + 0.5));
  const auto last = static_cast<std::size_t>(std::floor(to + 0.5));
  if (last >= level.size()) return sums;
  sums.Least = level[first];
  sums.Most = level[first];
  const auto add = [&](std::size_t i, double weight) {
    sums.Least = std::min<double>(sums.Least, level[i]);
    sums.Most = std::max<double>(sums.Most, level[i]);
    sums.Signed += weight * level[i];
    sums.Magnitude += weight * std::abs(level[i]);
    sums.Square += weight * level[i] * level[i];
  };
  if (first == last) {
    add(first, to - from);
  } else {
    add(first, static_cast<double>(first) + 0.5 - from);
    for (std::size_t i = first + 1; i < last; ++i) add(i, 1.0);
    add(last, to - (static_cast<double>(last) - 0.5));
  }
  sums.Length = to - from;
  return sums;
}

// The squared distance of the samples summed in `sums` from the level `level`.
double Misfit(const Sums& sums, double level) {
  return std::max(0.0, sums.Square - 2 * level * sums.Signed + level * level * sums.Length);
}
// How far the sample furthest from `level` lies from it.
double FurthestOff(const Sums& sums, double level) {
  return std::max(std::abs(sums.Most - level), std::abs(sums.Least - level));
}

class Detector {
 public:
  Detector(std::span<const double> edges, std::span<const float> edgeConfidence, std::span<const float> level,
           bool highFirst, int sampleRate)
      : edges_(edges),
        edgeConfidence_(edgeConfidence),
        level_(level),
        sign_(highFirst ? 1.0 : -1.0),
        leastShort_(Rules().Blocks.LeaderMinMicros * sampleRate / 1e6),
        mostShort_(Rules().Blocks.LeaderMaxMicros * sampleRate / 1e6),
        leastFollowed_(std::max(leastShort_, Rules().Shapes.LeastShortSamples)),
        mostFollowed_(Rules().Pulses.MostFollowedSeconds * sampleRate) {}

  DecidedPulses Run() {
    std::size_t k = 0;
    while (k + 1 < edges_.size()) {
      if (!StartFollowing(k)) {
        PassThrough(k++);
        continue;
      }
      k = Follow(k);
      // Whatever the following stopped at (a dropout, silence) belongs to the last pulse,
      // which runs to the next edge, as the edges alone would have it.
      if (k < edges_.size() && edges_[k] > end_ && !pulses_.Periods.empty()) {
        pulses_.Periods.back() = edges_[k] - pulses_.Starts.back();
        pulses_.Confidence.back() = 0;
        end_ = edges_[k];
      }
    }
    if (!pulses_.Periods.empty() || !edges_.empty())
      pulses_.Starts.push_back(pulses_.Periods.empty() ? edges_.front() : end_);
    return std::move(pulses_);
  }

 private:
  double RawPeriod(std::size_t k) const { return edges_[k + 1] - edges_[k]; }

  void PassThrough(std::size_t k) {
    Emit(edges_[k], RawPeriod(k), edgeConfidence_[k]);
    end_ = edges_[k + 1];
  }

  // Whether an edge lies within `reach` of `position`.
  bool EdgeNear(double position, double reach) const {
    const auto after = std::lower_bound(edges_.begin(), edges_.end(), position - reach);
    return after != edges_.end() && *after <= position + reach;
  }
  // The distance between the edges on either side of `position`.
  double EdgeGapAround(double position) const {
    const auto after = std::upper_bound(edges_.begin(), edges_.end(), position);
    if (after == edges_.begin() || after == edges_.end()) return 0;
    return *after - *(after - 1);
  }
  // Whether an edge that begins a clean-looking pulse lies strictly between `from` and `to`.
  bool CleanEdgeWithin(double from, double to) const {
    for (auto edge = std::upper_bound(edges_.begin(), edges_.end(), from); edge != edges_.end() && *edge < to;
         ++edge)
      if (edgeConfidence_[static_cast<std::size_t>(edge - edges_.begin())] >=
          Rules().Pulses.CleanEdgeConfidence)
        return true;
    return false;
  }

  // Hands on the decided pulse `index` (long when `isLong`) no surer than `most`.
  void Doubt(std::size_t index, bool isLong, double most = Rules().Pulses.InDoubtConfidence) {
    if (pulses_.Confidence[index] <= most) return;
    pulses_.Confidence[index] = static_cast<float>(most);
    pulses_.Periods[index] = DecidedPeriod(isLong, most);
  }

  void Emit(double start, double period, float confidence) {
    pulses_.Starts.push_back(start);
    pulses_.Periods.push_back(period);
    pulses_.Confidence.push_back(confidence);
    pulses_.Unlike.push_back(0);
  }

  // Whether the pulses from `k` run steadily enough to follow: all alike (a leader), or
  // each like the short or the long pulse of the tape followed before.
  bool StartFollowing(std::size_t k) {
    if (StartsLeader(k)) return true;
    if (!known_ || k + Rules().Pulses.LockPulses >= edges_.size()) return false;
    for (std::size_t i = 0; i < Rules().Pulses.LockPulses; ++i) {
      const double period = RawPeriod(k + i);
      const bool nearShort = std::abs(period / speed_ - 1) <= Rules().Pulses.LockSpread;
      const bool nearLong = std::abs(period / (speed_ * ratio_) - 1) <= Rules().Pulses.LockSpread;
      if (!nearShort && !nearLong) return false;
    }
    return true;
  }

  // A leader: more pulses alike than a tape mark has long ones, so that a mark is never
  // taken for the short pulses. Learns the tape's speed from it.
  bool StartsLeader(std::size_t k) {
    if (k + Rules().Pulses.LeaderLockPulses >= edges_.size()) return false;
    double sum = 0;
    for (std::size_t i = 0; i < Rules().Pulses.LockPulses; ++i) sum += RawPeriod(k + i);
    const double mean = sum / Rules().Pulses.LockPulses;
    if (mean < std::max(leastShort_, Rules().Shapes.LeastShortSamples) ||
        mean > std::min(mostShort_, mostFollowed_))
      return false;
    for (std::size_t i = 0; i < Rules().Pulses.LeaderLockPulses; ++i)
      if (std::abs(RawPeriod(k + i) / mean - 1) > Rules().Pulses.LockSpread) return false;
    speed_ = mean;
    // A leader at another speed begins another tape: its own clock.
    if (!known_ || std::abs(mean / slow_ - 1) > Rules().Pulses.LockSpread) slow_ = mean;
    if (!known_) ratio_ = Rules().Pulses.StartingLongRatio;
    known_ = true;
    return true;
  }

  // Follows pulses from edge `k` until they cannot be followed; returns the first edge
  // after them.
  std::size_t Follow(std::size_t k) {
    // Read once: the loop below runs for every pulse.
    const RecoveryRules::PulseRules pulses = Rules().Pulses;
    const RecoveryRules::ShapeRules shapes = Rules().Shapes;
    double start = edges_[k];
    int missed = 0;
    int flat = 0;
    double amplitude = -1;            // the mean level of the pulses followed
    bool startOnEdge = true;          // the pulse begins where the edges put one
    bool previousEndInDoubt = false;  // the pulse before may have traded length with this one
    double previousSureness = 1;
    bool previousLong = false;
    double previousDeviation = 0;  // the pulse before, as measured, less its kind's length
    double previousEnd = start;
    bool previousMalformed = false;
    double usualMisfit = -1;    // how badly the pulses followed fit their templates
    double usualFurthest = -1;  // how far their furthest samples lie off, and its spread
    double furthestSpread = 0;
    const std::size_t followedFrom = pulses_.Periods.size();
    while (true) {
      const double shortPeriod = speed_;
      const double longPeriod = speed_ * ratio_;
      if (start + longPeriod + shortPeriod >= static_cast<double>(level_.size())) break;
      const Sums first =
          SumOver(level_, start + pulses.FirstFrom * shortPeriod, start + pulses.FirstTo * longPeriod);
      const Sums second =
          SumOver(level_, start + pulses.SecondFrom * shortPeriod,
                  start + std::min(pulses.SecondTo * shortPeriod, pulses.SecondToLong * longPeriod));
      const double length = first.Length + second.Length;
      const double magnitude = (first.Magnitude + second.Magnitude) / std::max(length, 1e-9);
      // Long: high then low over the two stretches; short: low then high.
      const double lean =
          sign_ *
          (first.Signed / std::max(first.Length, 1e-9) - second.Signed / std::max(second.Length, 1e-9)) / 2;
      const double shapeLean = magnitude > 0 ? lean / magnitude : 0;
      // The next pulse's start, where the signal steps up (down) most sharply near where each
      // template puts it. The step a short pulse ends with depends on where its edges lie,
      // not on how long its halves are, which a recorder's coupling skews: it adds to the
      // evidence of the templates.
      const double reach = pulses.EdgeReach * shortPeriod;
      const double width = pulses.StepWidth * shortPeriod;
      const Step afterShort = LocateStep(start + shortPeriod, reach, width);
      // A short pulse ends with an edge where a long one is midway through its second half;
      // two shorts and one long both end with one a long period on, so only the first tells.
      const double stepLean = std::clamp(pulses.ShortStepMidway - afterShort.Strength, -1.0, 1.0);
      const double confidence = (shapeLean + stepLean) / 2;
      const bool isLong = confidence > 0;
      const double expected = start + (isLong ? longPeriod : shortPeriod);
      const Step step = isLong ? LocateStep(expected, reach, width) : afterShort;
      // A step too small for an edge counts as missed: the pulse ends where it was reckoned to.
      // The reckoning follows the measured edge part of the way, and the speed a little, as a
      // phase-locked loop does: one edge misplaced by noise moves neither far.
      double error = 0;
      if (step.Strength >= pulses.LeastStepStrength) {
        error = (step.Position - expected) * std::min(1.0, step.Strength);
        missed = 0;
      } else {
        ++missed;
      }
      const double next = expected + pulses.PhaseGain * error;
      // Silence, or noise alone: the level falls well below the pulses' own.
      if (amplitude < 0) amplitude = magnitude;
      const bool faint = magnitude < shapes.FaintLevel * amplitude;
      const bool loud = magnitude > shapes.LoudLevel * amplitude;
      flat = std::abs(confidence) < pulses.FlatConfidence || faint ? flat + 1 : 0;
      if (std::abs(confidence) >= pulses.TeachingConfidence)
        amplitude += (magnitude - amplitude) * pulses.AmplitudeWeight;
      // How far the pulse lies from the template that fits it better, whichever the decision
      // took: each stretch flat at the pulses' level, high or low. Noise that turned a
      // decision fits the other template; damage fits neither.
      const auto fit = [&](double firstLevel) {
        const double sum = Misfit(first, firstLevel) + Misfit(second, -firstLevel);
        const double furthestOff = std::max(FurthestOff(first, firstLevel), FurthestOff(second, -firstLevel));
        return std::pair{sum / std::max(length * amplitude * amplitude, 1e-12),
                         furthestOff / std::max(amplitude, 1e-12)};
      };
      const auto [misfit, furthest] = std::min(fit(sign_ * amplitude), fit(-sign_ * amplitude));
      if (usualMisfit < 0) usualMisfit = misfit;
      // A click turns a few samples over: one sample far off, further than the noise on
      // this tape carries any.
      if (usualFurthest < 0) usualFurthest = furthest;
      const bool clicked = furthest > pulses.FurthestOff &&
                           furthest > usualFurthest + pulses.FurthestSpread * furthestSpread &&
                           misfit > usualMisfit + pulses.ClickPulseExcess;
      const bool malformed = clicked || (misfit > usualMisfit + shapes.MisfitExcess &&
                                         misfit > shapes.MisfitTimes * usualMisfit);
      if (!malformed) {
        usualMisfit += (misfit - usualMisfit) * pulses.MisfitWeight;
        furthestSpread += (std::abs(furthest - usualFurthest) - furthestSpread) * pulses.MisfitWeight;
        usualFurthest += (furthest - usualFurthest) * pulses.MisfitWeight;
      }

      // A pulse is only as sure as the edge it ends with: noise that happens to lean one way
      // over the templates (a burst) rarely also makes a clean step where that leaning puts it.
      const double sureness = std::min(std::abs(confidence), std::max(0.0, step.Strength));
      Emit(start, DecidedPeriod(isLong, sureness), static_cast<float>(std::min(1.5, sureness)));
      // The edges are the other reading of the same stretch. An edge they lost is bridged
      // and one they added is ignored, which the framing notices as a pulse fewer or more.
      // But an end placed at no edge is only as good as the decision that put it there, and
      // where a clean edge lies well inside a pulse that begins or ends at no edge, the edges
      // divide the stretch into as many pulses otherwise: either way the pulses on both sides
      // of that end may have traded lengths, which keeps the count of 1 bits. Both are then
      // handed on weak, so that the verdict holds their swap in doubt. Noise moves an edge a
      // little, so only an edge about a length's difference away from both ends counts.
      const double agreement = pulses.EdgeAgreement * shortPeriod;
      const double trade = pulses.TradeDistance * shortPeriod;
      const bool endOnEdge = step.Strength >= pulses.LeastStepStrength && EdgeNear(step.Position, agreement);
      const double end = endOnEdge ? step.Position : next;
      const bool divided = CleanEdgeWithin(start + trade, end - trade);
      const bool startInDoubt = !startOnEdge && divided;
      // An end bridged inside a stretch between edges that holds a short and a long pulse
      // could as well lie on the other side of it.
      const bool mixed = EdgeGapAround(end) > longPeriod + pulses.MixedShorts * shortPeriod;
      const bool endInDoubt =
          !endOnEdge && (divided || (mixed && sureness < pulses.SureMixed) || sureness < pulses.SureBoundary);
      // Pulses reckoned through a stretch without edges (a dropout, a silence) are guesses.
      const bool inGap = EdgeGapAround(start + agreement) > pulses.GapLongs * longPeriod;
      // An edge moved between two pulses of different kinds makes both lengths odd, one too
      // long and one too short, while their sum stays: after an unsure decision that is a
      // trade as well.
      const bool hasPrevious = pulses_.Periods.size() > followedFrom + 1;
      const double deviation = (end - previousEnd) - (isLong ? longPeriod : shortPeriod);
      const double odd = pulses.OddShorts * shortPeriod;
      const bool moved = hasPrevious && previousSureness < pulses.SureMoved && previousLong != isLong &&
                         std::abs(deviation) > odd && std::abs(previousDeviation) > odd &&
                         (deviation > 0) != (previousDeviation > 0);
      const bool established = pulses_.Periods.size() > followedFrom + pulses.LockPulses;
      const std::size_t index = pulses_.Periods.size() - 1;
      // A malformed pulse leaves its neighbours in doubt too: the damage that hid its shape
      // may have moved the edges it shares with them.
      if ((startInDoubt || moved || malformed) && hasPrevious) Doubt(index - 1, previousLong);
      if (startInDoubt || endInDoubt || previousEndInDoubt || moved || inGap || (loud && established) ||
          previousMalformed)
        Doubt(index, isLong);
      // What no template explains is hardly a decision.
      if (malformed) Doubt(index, isLong, pulses.MalformedConfidence);
      const bool silent = magnitude < shapes.SilentLevel * amplitude;
      pulses_.Unlike.back() = malformed || silent || (loud && established) ? 1 : 0;
      // A weak pulse and a neighbour not quite sure may have traded lengths as well: both
      // are left in doubt.
      if (hasPrevious) {
        const double least = std::min(pulses_.Confidence[index], pulses_.Confidence[index - 1]);
        const double most = std::max(pulses_.Confidence[index], pulses_.Confidence[index - 1]);
        if (least <= pulses.InDoubtConfidence && most < pulses.SureNeighbour) {
          Doubt(index, isLong);
          Doubt(index - 1, previousLong);
        }
      }
      previousEndInDoubt = endInDoubt;
      previousMalformed = malformed;
      previousSureness = sureness;
      previousLong = isLong;
      previousDeviation = deviation;
      previousEnd = end;
      startOnEdge = endOnEdge;
      end_ = next;
      if (std::abs(confidence) >= pulses.TeachingConfidence) Learn(error, step.Position - start, isLong);
      start = next;
      if (missed > pulses.MostMissedEdges || flat > pulses.MostFlatPulses) {
        // The pulses reckoned through the silence or the dropout were none.
        const auto reckoned = static_cast<std::size_t>(std::max(missed, flat));
        const std::size_t kept =
            pulses_.Periods.size() - std::min(reckoned, pulses_.Periods.size() - followedFrom);
        if (kept < pulses_.Periods.size()) end_ = pulses_.Starts[kept];
        pulses_.Starts.resize(kept);
        pulses_.Periods.resize(kept);
        pulses_.Confidence.resize(kept);
        pulses_.Unlike.resize(kept);
        break;
      }
    }
    // Go on from the first edge after the last pulse followed, and never from the same one.
    const std::size_t from = k;
    while (k < edges_.size() && edges_[k] < end_) ++k;
    return std::max(k, from + 1);
  }

  struct Step {
    double Position = 0;
    double Strength = 0;  // about 1 for a clean edge
  };

  // The position within `reach` of `around` where the signal summed over `width` after it,
  // less the same before it, is greatest (with the pulse's sign), refined between samples.
  Step LocateStep(double around, double reach, double width) const {
    const auto half = static_cast<std::ptrdiff_t>(std::ceil(width));
    const auto from = static_cast<std::ptrdiff_t>(std::floor(around - reach));
    const auto to = static_cast<std::ptrdiff_t>(std::ceil(around + reach));
    const auto size = static_cast<std::ptrdiff_t>(level_.size());
    if (from - half < 0 || to + half >= size) return {};
    const float* level = level_.data();
    double magnitude = 0;
    for (std::ptrdiff_t i = from - half; i < to + half; ++i) magnitude += std::abs(level[i]);
    magnitude /= static_cast<double>(to - from + 2 * half);
    // Candidate c: the edge lies between samples c - 1 and c; the sums slide with it.
    double after = 0;
    double before = 0;
    for (std::ptrdiff_t i = from; i < from + half; ++i) after += level[i];
    for (std::ptrdiff_t i = from - half; i < from; ++i) before += level[i];
    scores_.resize(static_cast<std::size_t>(to - from + 1));
    std::size_t best = 0;
    for (std::ptrdiff_t c = from;; ++c) {
      const auto at = static_cast<std::size_t>(c - from);
      scores_[at] = sign_ * (after - before);
      if (scores_[at] > scores_[best]) best = at;
      if (c == to) break;
      after += level[c + half] - level[c];
      before += level[c] - level[c - half];
    }
    const double bestScore = scores_[best];
    double offset = 0;
    if (best > 0 && best + 1 < scores_.size()) {
      const double curvature = scores_[best - 1] - 2 * bestScore + scores_[best + 1];
      if (curvature < 0)
        offset = std::clamp(0.5 * (scores_[best - 1] - scores_[best + 1]) / curvature, -0.5, 0.5);
    }
    Step step;
    step.Position = static_cast<double>(from + static_cast<std::ptrdiff_t>(best)) - 0.5 + offset;
    step.Strength = magnitude > 0 ? bestScore / (2 * static_cast<double>(half) * magnitude) : 0;
    return step;
  }

  // The period handed on for a decided pulse: on the slow clock, at the nominal length of
  // its kind when the decision is sure, nearer the boundary between the kinds the less sure
  // it is, so that whoever reads periods sees the doubt as a small margin.
  double DecidedPeriod(bool isLong, double confidence) const {
    const double boundary = slow_ * (1 + ratio_) / 2;
    const double halfGap = slow_ * (ratio_ - 1) / 2;
    const double margin =
        std::clamp(confidence / Rules().Shapes.SureConfidence, Rules().Shapes.LeastMargin, 1.0);
    return boundary + (isLong ? margin : -margin) * halfGap;
  }

  // `error`: how far the measured edge lay from the reckoned one; `period`: the pulse as
  // measured.
  void Learn(double error, double period, bool isLong) {
    // Within the speeds that are followed at all, so that a run of misplaced edges cannot
    // carry the reckoning off.
    speed_ = std::clamp(speed_ + Rules().Pulses.FrequencyGain * error / (isLong ? ratio_ : 1.0),
                        leastFollowed_, mostFollowed_);
    if (isLong)
      ratio_ = std::clamp(ratio_ + (period / speed_ - ratio_) * Rules().Pulses.RatioWeight,
                          Rules().Pulses.LeastLongRatio, Rules().Pulses.MostLongRatio);
    slow_ += (speed_ - slow_) * Rules().Pulses.SlowWeight;
  }

  std::span<const double> edges_;
  std::span<const float> edgeConfidence_;
  std::span<const float> level_;
  double sign_;
  double leastShort_;
  double mostShort_;
  double leastFollowed_;
  double mostFollowed_;
  DecidedPulses pulses_;
  mutable std::vector<double> scores_;
  double end_ = 0;
  bool known_ = false;  // a tape has been followed: speed and ratio hold its values
  double speed_ = 0;    // the short period now, in samples
  double slow_ = 0;     // the short period followed slowly: the clock periods are handed on in
  double ratio_ = Rules().Pulses.StartingLongRatio;
};

}  // namespace

DecidedPulses DecidePulses(std::span<const double> edges, std::span<const float> edgeConfidence,
                           std::span<const float> level, bool highFirst, int sampleRate) {
  return Detector(edges, edgeConfidence, level, highFirst, sampleRate).Run();
}

}  // namespace tapirex::recovery
