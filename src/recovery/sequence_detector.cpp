#include "recovery/sequence_detector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "recovery/order_statistics.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// A pulse is sure when the best sequence is e^Verdict.SureLikelihood times likelier than the best
// one reading it as the other kind, and is then handed on as Shapes.SureConfidence.
// Below Verdict.WeakMargin of that it is weak: a repair's candidate and a doubt the verdict weighs.
// A pulse below Shapes.SilentLevel beside one below Shapes.FaintLevel is a
// silence.

constexpr double kNone = -std::numeric_limits<double>::infinity();

// Hands on pulse `k` of `pulses` (periods on `clock`) no surer than a repair's candidate.
void Weaken(DecidedPulses& pulses, std::size_t k, const BlockTiming& clock) {
  if (pulses.Confidence[k] <= Rules().Sequence.UnlikeConfidence) return;
  const bool isLong = pulses.Periods[k] > clock.Boundary();
  const double margin = Rules().Sequence.UnlikeConfidence / Rules().Shapes.SureConfidence;
  pulses.Confidence[k] = static_cast<float>(Rules().Sequence.UnlikeConfidence);
  pulses.Periods[k] = clock.Boundary() + (isLong ? margin : -margin) * (clock.Long - clock.Short) / 2;
}

class SequenceDetector {
 public:
  SequenceDetector(std::span<const float> level, bool highFirst, const BlockTiming& timing,
                   std::span<const SampleSpan> damage)
      : level_(level),
        sign_(highFirst ? 1.0 : -1.0),
        clock_(timing),
        ratio_(timing.Long / timing.Short),
        damage_(damage) {
    sums_.resize(level.size() + 1);
    squares_.resize(level.size() + 1);
    magnitudes_.resize(level.size() + 1);
    for (std::size_t i = 0; i < level.size(); ++i) {
      sums_[i + 1] = sums_[i] + level[i];
      magnitudes_[i + 1] = magnitudes_[i] + std::abs(level[i]);
      squares_[i + 1] = squares_[i] + static_cast<double>(level[i]) * level[i];
    }
    shortAt_.assign(level.size() + 1, static_cast<float>(timing.Short));
  }

  DecidedPulses Run() {
    DecidedPulses pulses;
    if (shortAt_.empty() || shortAt_.front() < Rules().Shapes.LeastShortSamples) return pulses;
    // Once at the speed the stretch begins with, then again at the speed the first
    // sequence shows along it.
    Decide();
    FollowSpeed();
    // A tape's pulses keep their lengths closely; noise that would cut them otherwise has to
    // fit that much better.
    const double perFit = Measure().PerFit;
    if (perFit > 0)
      lengthWeight_ = 1 / (2 * Rules().Sequence.LengthSpread * Rules().Sequence.LengthSpread * perFit);
    Decide();
    return Hand();
  }

 private:
  struct Pulse {
    std::size_t Start = 0;
    std::size_t Length = 0;
    bool Long = false;
  };

  // The signal weighed against the template of a pulse of `length` samples from `start`:
  // its first half summed less its second.
  double Fit(std::size_t start, std::size_t length) const {
    const std::size_t middle = start + length / 2;
    return sign_ * ((sums_[middle] - sums_[start]) - (sums_[start + length] - sums_[middle]));
  }
  // What a pulse from `start` of `length` samples adds to its sequence's score: its fit, less
  // how unlikely its length is at the tape's speed there.
  double Score(std::size_t start, std::size_t length, int kind) const {
    const double expected = shortAt_[start] * (kind == 1 ? ratio_ : 1.0);
    const double off = (static_cast<double>(length) - expected) / expected;
    return Fit(start, length) - lengthWeight_ * off * off;
  }
  // The lengths each kind may have, as fractions of its period, read from the table once for
  // the loops over every sample and length.
  struct KindLengths {
    double ShortFrom;
    double ShortTo;
    double LongFrom;
    double LongTo;
  };
  static KindLengths Lengths() {
    const RecoveryRules::SequenceRules& rules = Rules().Sequence;
    return {rules.ShortFrom, rules.ShortTo, rules.LongFrom, rules.LongTo};
  }
  // Whether a pulse from `start` may be `length` long, and if so of which kind.
  int KindOf(std::size_t start, std::size_t length, const KindLengths& lengths) const {
    const double shortPeriod = shortAt_[start];
    const auto l = static_cast<double>(length);
    if (l >= lengths.ShortFrom * shortPeriod && l <= lengths.ShortTo * shortPeriod) return 0;
    const double longPeriod = shortPeriod * ratio_;
    if (l >= lengths.LongFrom * longPeriod && l <= lengths.LongTo * longPeriod) return 1;
    return -1;
  }

  void Decide() {
    const KindLengths lengths = Lengths();
    const std::size_t n = level_.size();
    const float fastest = *std::min_element(shortAt_.begin(), shortAt_.end());
    const float slowest = *std::max_element(shortAt_.begin(), shortAt_.end());
    least_ = static_cast<std::size_t>(std::max(1.0, std::ceil(lengths.ShortFrom * fastest)));
    most_ = static_cast<std::size_t>(std::floor(lengths.LongTo * ratio_ * slowest));
    forward_.assign(n + 1, kNone);
    backward_.assign(n + 1, kNone);
    back_.assign(n + 1, 0);
    // A sequence may begin anywhere in the first long pulse and end in the last.
    for (std::size_t t = 0; t <= n; ++t) {
      double best = t <= most_ ? 0 : kNone;
      for (std::size_t length = least_; length <= most_ && length <= t; ++length) {
        const std::size_t start = t - length;
        const int kind = forward_[start] == kNone ? -1 : KindOf(start, length, lengths);
        if (kind < 0) continue;
        const double score = forward_[start] + Score(start, length, kind);
        if (score > best) {
          best = score;
          back_[t] = static_cast<std::uint16_t>(length);
        }
      }
      forward_[t] = best;
    }
    for (std::size_t t = n + 1; t-- > 0;) {
      double best = t + most_ >= n ? 0 : kNone;
      for (std::size_t length = least_; length <= most_ && t + length <= n; ++length) {
        const int kind = backward_[t + length] == kNone ? -1 : KindOf(t, length, lengths);
        if (kind < 0) continue;
        best = std::max(best, Score(t, length, kind) + backward_[t + length]);
      }
      backward_[t] = best;
    }
    std::size_t end = n;
    for (std::size_t t = n - std::min(n, most_); t <= n; ++t)
      if (forward_[t] > forward_[end]) end = t;
    best_ = forward_[end];
    path_.clear();
    for (std::size_t t = end; t > 0 && back_[t] != 0;) {
      const std::size_t length = back_[t];
      path_.push_back({t - length, length, KindOf(t - length, length, lengths) == 1});
      t -= length;
    }
    std::reverse(path_.begin(), path_.end());
  }

  // The tape's speed along the stretch from the lengths of the pulses decided: at each
  // sample, the mean short period of the pulses about it.
  void FollowSpeed() {
    if (path_.size() < 2) return;
    std::vector<double> shortPeriods(path_.size());
    for (std::size_t k = 0; k < path_.size(); ++k)
      shortPeriods[k] = static_cast<double>(path_[k].Length) / (path_[k].Long ? ratio_ : 1.0);
    double longs = 0;
    double shorts = 0;
    std::size_t longCount = 0;
    for (const Pulse& pulse : path_) {
      (pulse.Long ? longs : shorts) += static_cast<double>(pulse.Length);
      if (pulse.Long) ++longCount;
    }
    const std::size_t shortCount = path_.size() - longCount;
    if (longCount > 0 && shortCount > 0)
      ratio_ = (longs / static_cast<double>(longCount)) / (shorts / static_cast<double>(shortCount));
    std::vector<double> running(path_.size() + 1, 0);
    for (std::size_t k = 0; k < path_.size(); ++k) running[k + 1] = running[k] + shortPeriods[k];
    const auto count = static_cast<std::ptrdiff_t>(path_.size());
    std::size_t k = 0;
    for (std::size_t t = 0; t < shortAt_.size(); ++t) {
      while (k + 1 < path_.size() && path_[k + 1].Start <= t) ++k;
      const auto at = static_cast<std::ptrdiff_t>(k);
      const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, at - Rules().Sequence.SpeedPulses);
      const std::ptrdiff_t to = std::min(count, at + Rules().Sequence.SpeedPulses + 1);
      shortAt_[t] = static_cast<float>(
          (running[static_cast<std::size_t>(to)] - running[static_cast<std::size_t>(from)]) /
          static_cast<double>(to - from));
    }
  }

  // How much worse the best sequence fits that reads the pulse over `middle` as the other
  // kind than `isLong`.
  double Margin(double middle, bool isLong) const {
    const KindLengths lengths = Lengths();
    double alternative = kNone;
    const auto centre = static_cast<std::size_t>(middle);
    const std::size_t from = centre >= most_ ? centre - most_ + 1 : 0;
    for (std::size_t start = from; start <= centre; ++start) {
      if (forward_[start] == kNone) continue;
      for (std::size_t length = std::max(least_, centre - start + 1); length <= most_; ++length) {
        if (start + length >= backward_.size() || backward_[start + length] == kNone) break;
        const int kind = KindOf(start, length, lengths);
        if (kind < 0 || (kind == 1) == isLong) continue;
        alternative =
            std::max(alternative, forward_[start] + Score(start, length, kind) + backward_[start + length]);
      }
    }
    return alternative == kNone ? best_ : best_ - alternative;
  }

  // The noise on a sequence's fit, per sample it differs from another in: how far the fits
  // of the pulses decided stray from their kind's usual fit, per sample. Band-limited noise
  // moves several samples at a time, which this takes in, as a variance of single samples
  // would not. A median, so that a stretch without pulses (a gap, the end) or damage does
  // not count: the squared stray of a normal variable has its median at this share of its
  // mean.
  double NoiseOnFits() const {
    constexpr double kMedianOfSquareShare = 0.455;
    std::vector<double> fits[2];
    for (const Pulse& pulse : path_)
      fits[pulse.Long ? 1 : 0].push_back(Fit(pulse.Start, pulse.Length) / static_cast<double>(pulse.Length));
    double usual[2] = {0, 0};
    for (int kind = 0; kind < 2; ++kind)
      if (!fits[kind].empty()) usual[kind] = Median(fits[kind]);
    std::vector<double> strays;
    strays.reserve(path_.size());
    for (const Pulse& pulse : path_) {
      const auto length = static_cast<double>(pulse.Length);
      const double off = Fit(pulse.Start, pulse.Length) - usual[pulse.Long ? 1 : 0] * length;
      strays.push_back(off * off / length);
    }
    return std::max(Median(strays) / kMedianOfSquareShare, 1e-12);
  }

  // The mean squared distance from the pulse's template over the few samples in a row
  // where it is greatest.
  double SteepestMisfit(const Pulse& pulse, double amplitude) const {
    const std::size_t window =
        std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(clock_.Short / 5)));
    if (pulse.Length < window) return 0;
    double most = 0;
    double sum = 0;
    const auto off = [&](std::size_t i) {
      const double expected = sign_ * amplitude * (i < pulse.Length / 2 ? 1 : -1);
      const double d = level_[pulse.Start + i] - expected;
      return d * d;
    };
    for (std::size_t i = 0; i < pulse.Length; ++i) {
      sum += off(i);
      if (i >= window) sum -= off(i - window);
      if (i + 1 >= window) most = std::max(most, sum);
    }
    return most / static_cast<double>(window);
  }

  // How far the pulse's length lies off its kind's at the speed there, as a share of it.
  double LengthOff(const Pulse& pulse) const {
    const double expected = shortAt_[pulse.Start] * (pulse.Long ? ratio_ : 1.0);
    return (static_cast<double>(pulse.Length) - expected) / expected;
  }

  // The mean distance of the pulse's samples from the centre.
  double MagnitudeOf(const Pulse& pulse) const {
    return (magnitudes_[pulse.Start + pulse.Length] - magnitudes_[pulse.Start]) /
           static_cast<double>(pulse.Length);
  }

  // What the pulses of the best sequence say of the tape: their level, how far they usually
  // lie from the centre and from their templates, and how much likelier a sequence is for
  // each unit its fit is better.
  struct Measures {
    double Amplitude = 0;
    double UsualMagnitude = 0;
    double UsualMisfit = 0;
    double PerFit = 0;
    std::vector<double> Magnitudes;
    std::vector<double> Misfits;
  };
  Measures Measure() const {
    Measures measures;
    if (path_.empty()) return measures;
    std::vector<double> levels;
    levels.reserve(path_.size());
    measures.Magnitudes.reserve(path_.size());
    for (const Pulse& pulse : path_) {
      levels.push_back(Fit(pulse.Start, pulse.Length) / static_cast<double>(pulse.Length));
      measures.Magnitudes.push_back(MagnitudeOf(pulse));
    }
    // The tape's level is measured on its own pulses: a stretch may run on through seconds
    // of hiss after the tape, more of it than the tape itself, and every pulse of the tape
    // would then seem loud. Hiss lies far below the tape's loudest pulses.
    std::vector<double> magnitudes = measures.Magnitudes;
    const double taping = Rules().Sequence.TapeLevelShare * Quantile(magnitudes, Rules().Sequence.LoudShare);
    std::vector<double> tapeLevels;
    std::vector<double> tapeMagnitudes;
    for (std::size_t k = 0; k < path_.size(); ++k) {
      if (measures.Magnitudes[k] < taping) continue;
      tapeLevels.push_back(levels[k]);
      tapeMagnitudes.push_back(measures.Magnitudes[k]);
    }
    const double amplitude = std::max(Median(tapeLevels), 1e-12);
    measures.Amplitude = amplitude;
    measures.UsualMagnitude = Median(tapeMagnitudes);
    measures.Misfits.reserve(path_.size());
    for (const Pulse& pulse : path_) {
      const auto l = static_cast<double>(pulse.Length);
      const double square = squares_[pulse.Start + pulse.Length] - squares_[pulse.Start];
      measures.Misfits.push_back(
          std::max(0.0, square - 2 * amplitude * Fit(pulse.Start, pulse.Length) + amplitude * amplitude * l) /
          (l * amplitude * amplitude));
    }
    std::vector<double> misfits = measures.Misfits;
    measures.UsualMisfit = Median(misfits);
    measures.PerFit = amplitude / NoiseOnFits();
    return measures;
  }

  DecidedPulses Hand() const {
    DecidedPulses pulses;
    pulses.Reading = PulseReading::Sequence;
    if (path_.empty()) return pulses;
    const Measures measures = Measure();
    const double perFit = measures.PerFit;
    const double usualMisfit = measures.UsualMisfit;
    const std::vector<double>& misfits = measures.Misfits;
    const std::vector<double>& magnitudes = measures.Magnitudes;
    const double usualMagnitude = measures.UsualMagnitude;
    const double amplitude = measures.Amplitude;
    std::vector<double> steepest;
    steepest.reserve(path_.size());
    for (const Pulse& pulse : path_)
      steepest.push_back(SteepestMisfit(pulse, amplitude) / (amplitude * amplitude));
    std::vector<double> sorted = steepest;
    const double clickMisfit =
        std::max(Rules().Sequence.ClickRunMisfit,
                 Rules().Sequence.ClickTimesRare * Quantile(sorted, Rules().Sequence.RareShare));
    // How far the lengths usually stray: the median distance, as a normal spread (noise
    // where the tape is silent does not count).
    constexpr double kSpreadOfMedianDistance = 1.4826;
    std::vector<double> offs;
    for (std::size_t k = 0; k < path_.size(); ++k)
      if (magnitudes[k] >= Rules().Shapes.SilentLevel * usualMagnitude)
        offs.push_back(std::abs(LengthOff(path_[k])));
    const double lengthSpread = offs.empty() ? 0 : kSpreadOfMedianDistance * Median(offs);
    const double oddLength =
        std::max(Rules().Sequence.OddLength, Rules().Sequence.OddLengthSpreads * lengthSpread);
    for (std::size_t k = 0; k < path_.size(); ++k) {
      const Pulse& pulse = path_[k];
      const double likelihood =
          perFit * Margin(static_cast<double>(pulse.Start) + pulse.Length / 2.0, pulse.Long);
      const double margin =
          std::clamp(likelihood / Rules().Verdict.SureLikelihood, Rules().Shapes.LeastMargin, 1.0);
      pulses.Starts.push_back(static_cast<double>(pulse.Start));
      pulses.Periods.push_back(clock_.Boundary() +
                               (pulse.Long ? margin : -margin) * (clock_.Long - clock_.Short) / 2);
      pulses.Confidence.push_back(static_cast<float>(margin * Rules().Shapes.SureConfidence));
      const bool malformed = misfits[k] > usualMisfit + Rules().Shapes.MisfitExcess &&
                             misfits[k] > Rules().Shapes.MisfitTimes * usualMisfit;
      // Noise against the signal can make one pulse that faint; a silence reaches a
      // neighbour too.
      const auto faint = [&](std::size_t i) {
        return magnitudes[i] < Rules().Shapes.FaintLevel * usualMagnitude;
      };
      const bool silent = magnitudes[k] < Rules().Shapes.SilentLevel * usualMagnitude &&
                          ((k > 0 && faint(k - 1)) || (k + 1 < path_.size() && faint(k + 1)));
      const bool loud = magnitudes[k] > Rules().Shapes.LoudLevel * usualMagnitude;
      const auto end = static_cast<double>(pulse.Start + pulse.Length);
      const bool damaged = misfits[k] > Rules().Sequence.DamageMisfitTimes * usualMisfit &&
                           std::any_of(damage_.begin(), damage_.end(), [&](const SampleSpan& span) {
                             return span.Start < end && span.End > static_cast<double>(pulse.Start);
                           });
      const bool odd = std::abs(LengthOff(pulse)) > oddLength && margin >= Rules().Sequence.OddSureMargin &&
                       misfits[k] > Rules().Sequence.OddMisfitTimes * usualMisfit;
      const bool clicked =
          steepest[k] > clickMisfit || (steepest[k] > Rules().Sequence.SteepClick &&
                                        steepest[k] > Rules().Sequence.SteepUsualTimes * usualMisfit);
      pulses.Unlike.push_back(malformed || silent || loud || damaged || odd || clicked ? 1 : 0);
    }
    pulses.Starts.push_back(static_cast<double>(path_.back().Start + path_.back().Length));
    // What made a pulse unlike the tape's may have moved the ends it shares with its
    // neighbours: none of the three is more than a repair's candidate.
    for (std::size_t k = 0; k < path_.size(); ++k) {
      if (pulses.Unlike[k] == 0) continue;
      for (std::size_t near = k == 0 ? 0 : k - 1; near <= k + 1 && near < path_.size(); ++near)
        Weaken(pulses, near, clock_);
    }
    return pulses;
  }

  std::span<const float> level_;
  double sign_;
  // The periods handed on are on the clock the stretch began with, so that a reader who
  // starts from it and learns from sure pulses keeps it exactly.
  BlockTiming clock_;
  double ratio_;
  std::span<const SampleSpan> damage_;
  std::vector<double> sums_;
  std::vector<double> squares_;
  std::vector<double> magnitudes_;
  double lengthWeight_ = 0;     // what a pulse's length off its kind's costs, per share squared
  std::vector<float> shortAt_;  // the short period where a pulse beginning at each sample lies
  std::size_t least_ = 1;
  std::size_t most_ = 1;
  std::vector<double> forward_;   // the best sequence's fit up to each sample
  std::vector<double> backward_;  // ... from each sample on
  std::vector<std::uint16_t> back_;
  double best_ = 0;
  std::vector<Pulse> path_;
};

// Decided pulses put together from pieces.
class Joined {
 public:
  Joined() { pulses_.Reading = PulseReading::Sequence; }

  // Pulses `first` to before `last` of `piece`, which begins at sample `offset`.
  void Append(const DecidedPulses& piece, std::size_t first, std::size_t last, double offset) {
    for (std::size_t k = first; k < last; ++k) {
      pulses_.Starts.push_back(piece.Starts[k] + offset);
      pulses_.Periods.push_back(piece.Periods[k]);
      pulses_.Confidence.push_back(piece.Confidence[k]);
      pulses_.Unlike.push_back(piece.Unlike[k]);
    }
    if (last > first) end_ = piece.Starts[last] + offset;
  }
  // Where the last pulse appended ends.
  double End() const { return end_; }

  DecidedPulses Take() {
    if (!pulses_.Periods.empty()) pulses_.Starts.push_back(end_);
    return std::move(pulses_);
  }

 private:
  DecidedPulses pulses_;
  double end_ = 0;
};

// The first pulses of `earlier` (from pulse `first` on, and beginning at sample `from` or
// later) and of `later` (a piece beginning at sample `offset` of the earlier one) that begin
// at the same place, within a sample: where noise leaves an edge between two samples, two
// readings that agree on every pulse may still place it on either.
std::optional<std::pair<std::size_t, std::size_t>> JoinAt(const DecidedPulses& earlier, std::size_t first,
                                                          const DecidedPulses& later, double offset,
                                                          double from) {
  std::size_t j = 0;
  for (std::size_t k = first; k < earlier.Periods.size(); ++k) {
    if (earlier.Starts[k] < from) continue;
    while (j < later.Periods.size() &&
           later.Starts[j] + offset < earlier.Starts[k] - Rules().Sequence.JoinReach)
      ++j;
    if (j == later.Periods.size()) break;
    if (later.Starts[j] + offset <= earlier.Starts[k] + Rules().Sequence.JoinReach) return std::pair{k, j};
  }
  return std::nullopt;
}

std::atomic<std::uint64_t> samplesDecided{0};

}  // namespace

std::uint64_t SequenceSamplesDecided() { return samplesDecided.load(); }

DecidedPulses DecideSequence(std::span<const float> level, bool highFirst, const BlockTiming& timing,
                             std::span<const SampleSpan> damage) {
  samplesDecided += level.size();
  if (level.empty() || !(timing.Short > 0) || !(timing.Long > timing.Short)) return {};
  const auto decidePiece = [&](std::size_t from) {
    const std::size_t to =
        std::min(level.size(), from + Rules().Sequence.PieceSamples + Rules().Sequence.OverlapSamples);
    std::vector<SampleSpan> shifted;
    for (const SampleSpan& span : damage)
      if (span.End > static_cast<double>(from) && span.Start < static_cast<double>(to))
        shifted.push_back({span.Start - static_cast<double>(from), span.End - static_cast<double>(from)});
    return SequenceDetector(level.subspan(from, to - from), highFirst, timing, shifted).Run();
  };
  Joined joined;
  std::size_t from = 0;
  DecidedPulses piece = decidePiece(from);
  std::size_t keepFrom = 0;  // the piece's first pulse that the one before did not hand on
  while (from + Rules().Sequence.PieceSamples + Rules().Sequence.OverlapSamples < level.size()) {
    const std::size_t next = from + Rules().Sequence.PieceSamples;
    DecidedPulses following = decidePiece(next);
    const auto offset = static_cast<double>(Rules().Sequence.PieceSamples);
    // Past the first quarter of the overlap the two have met, away from either's ends.
    const auto join =
        JoinAt(piece, keepFrom, following, offset, offset + Rules().Sequence.OverlapSamples / 4.0);
    if (join) {
      joined.Append(piece, keepFrom, join->first, static_cast<double>(from));
      keepFrom = join->second;
    } else {
      // They never met (no pulses there to agree on): the earlier piece holds to its end,
      // and the following one goes on after it, with a pulse of no sure start.
      joined.Append(piece, std::min(keepFrom, piece.Periods.size()), piece.Periods.size(),
                    static_cast<double>(from));
      const double after = joined.End() - static_cast<double>(next);
      keepFrom = static_cast<std::size_t>(std::find_if(following.Starts.begin(), following.Starts.end(),
                                                       [&](double start) { return start >= after; }) -
                                          following.Starts.begin());
      if (keepFrom < following.Periods.size()) {
        following.Unlike[keepFrom] = 1;
        Weaken(following, keepFrom, timing);
      }
    }
    piece = std::move(following);
    from = next;
  }
  joined.Append(piece, std::min(keepFrom, piece.Periods.size()), piece.Periods.size(),
                static_cast<double>(from));
  return joined.Take();
}

}  // namespace tapirex::recovery
