#include "recovery/pulse_runs.h"

#include <algorithm>
#include <cmath>

#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// The mark's first pulse on one polarity: half a short and half a long.
double HalfLongRatio() { return (1 + Rules().Blocks.InitialLongRatio) / 2; }

// How many pulses from `k` are pieces that noise split off pulses of a run of `reference`
// samples, the run going on after them: two that together are as long as one (as two shorts
// are as long as a long, one of them must be a sliver no pulse of the tape is, or the run
// must go on with one of its own after them), three that together are as long as one with
// the run going on after them (noise crossed the level twice inside it), or a sliver alone,
// cut off the pulse before. 0 when the run ends at `k`.
std::size_t SplitPiecesAt(const PulseTrain& train, std::size_t k, double reference, double shortPeriod) {
  const std::size_t count = train.Count();
  if (k + 1 >= count) return 0;
  const double first = train.Period(k);
  const double second = train.Period(k + 1);
  const double sliver = Rules().Frames.SplitPulseRatio * shortPeriod;
  const bool goesOn = k + 2 < count && AgreesWith(train.Period(k + 2), reference);
  if (AgreesWith(first + second, reference) && (std::min(first, second) < sliver || goesOn)) return 2;
  if (first < sliver && AgreesWith(second, reference)) return 1;
  if (k + 3 < count && AgreesWith(first + second + train.Period(k + 2), reference) &&
      AgreesWith(train.Period(k + 3), reference))
    return 3;
  return 0;
}

// Whether pulses `k` and `k + 1` are two of a run of `reference` samples with the edge
// between them moved: the first lies well off the reference and the pair together much
// nearer it. Either alone would mislead the speed; together they tell it.
bool MovedEdgeAt(const PulseTrain& train, std::size_t k, double reference) {
  if (k + 1 >= train.Count()) return false;
  const double first = train.Period(k) / reference - 1;
  const double second = train.Period(k + 1) / reference - 1;
  const double pair = (first + second) / 2;
  return std::abs(first) > Rules().Blocks.MovedEdgeShare && first * second < 0 &&
         std::abs(pair) <= Rules().Blocks.MovedEdgeShare && std::abs(pair) < std::abs(first) / 2;
}

}  // namespace

bool AgreesWith(double period, double reference) {
  return std::abs(period / reference - 1) <= Rules().Blocks.LeaderTolerance;
}

MarkRun FollowMark(const PulseTrain& train, std::size_t k, RunReference shorts) {
  MarkRun mark;
  const std::size_t count = train.Count();
  // The first longs are those between Blocks.InitialLongRatio and Blocks.LongestLongRatio shorts,
  // and tell roughly how long a long is (all but the very first, which on one polarity
  // is half a short and half a long); the rest must agree with the longs before them.
  RunReference longs;
  double ratioSum = 0;
  double ratioLongs = 0;  // the longs ratioSum holds
  for (; k + mark.Longs < count; ++mark.Longs) {
    const double period = train.Period(k + mark.Longs);
    if (mark.Longs < Rules().Blocks.RatioLongs) {
      // A long that noise split into a sliver and the rest, or into two pieces with the run
      // going on after them (a mark holds no shorts among its longs): together they are
      // the long.
      double whole = period;
      std::size_t pieces = 1;
      if (mark.Longs > 0 && period / shorts.Period <= Rules().Blocks.InitialLongRatio &&
          k + mark.Longs + 1 < count) {
        const double next = train.Period(k + mark.Longs + 1);
        const auto isLong = [&](double piece) {
          return piece / shorts.Period > Rules().Blocks.InitialLongRatio &&
                 piece / shorts.Period < Rules().Blocks.LongestLongRatio;
        };
        const bool goesOn = k + mark.Longs + 2 < count && isLong(train.Period(k + mark.Longs + 2));
        if (std::min(period, next) < Rules().Frames.SplitPulseRatio * shorts.Period ||
            (goesOn && isLong(period + next))) {
          whole = period + next;
          pieces = 2;
        }
      }
      const double ratio = whole / shorts.Period;
      const double shortest = mark.Longs == 0 ? HalfLongRatio() : Rules().Blocks.InitialLongRatio;
      if (ratio <= shortest || ratio >= Rules().Blocks.LongestLongRatio) break;
      if (mark.Longs > 0) {
        ratioSum += ratio;
        ++ratioLongs;
      }
      shorts.Pass(whole);
      mark.Longs += pieces - 1;
      if (mark.Longs + 1 >= Rules().Blocks.RatioLongs) {
        longs = {shorts.Period * ratioSum / ratioLongs,
                 SpeedTracker{2 * Rules().Blocks.LeaderTrackingWeight, 4 * Rules().Blocks.LeaderSlopeWeight}};
        longs.Speed.SetSlope(shorts.Speed.Slope());
      }
      continue;
    }
    if (MovedEdgeAt(train, k + mark.Longs, longs.Period)) {
      longs.Learn(period + train.Period(k + mark.Longs + 1), 2);
      ++mark.Longs;
      continue;
    }
    if (!AgreesWith(period, longs.Period)) {
      // A long that noise split in two: both pieces together are one long, which tells
      // nothing of the speed. What a sliver is comes from a short as the mark's first longs
      // measured it: the leader's reference has only been carried along since.
      const double shortPeriod = longs.Period * ratioLongs / ratioSum;
      const std::size_t pieces = SplitPiecesAt(train, k + mark.Longs, longs.Period, shortPeriod);
      // Two longs run together where noise took the edge between them, with longs going on
      // after them: the shorts that end the mark begin with no such pulse.
      if (pieces == 0 && AgreesWith(period, 2 * longs.Period) && k + mark.Longs + 1 < count &&
          AgreesWith(train.Period(k + mark.Longs + 1), longs.Period)) {
        longs.Pass(period);
        continue;
      }
      if (pieces == 0) break;
      for (std::size_t piece = 0; piece < pieces; ++piece) longs.Pass(train.Period(k + mark.Longs + piece));
      mark.Longs += pieces - 1;
      continue;
    }
    // The last long on one polarity is half a long and half a short: it belongs to the run
    // but tells nothing of the speed.
    const bool last =
        k + mark.Longs + 1 >= count || !AgreesWith(train.Period(k + mark.Longs + 1), longs.Period);
    if (last)
      longs.Pass(period);
    else
      longs.Learn(period);
  }
  if (mark.Longs < Rules().Blocks.RatioLongs) return mark;

  // The shorts, below the boundary between them and longs as long as the first ones made
  // out, followed with the speed. How long a long is against a short is told where they meet:
  // by the longs' last period against the first shorts (all but the very first again).
  const double longPeriod = longs.Period;
  const double roughRatio = ratioSum / ratioLongs;
  shorts.Period = longPeriod / roughRatio;
  shorts.Speed.SetSlope(longs.Speed.Slope());
  double firstShorts = 0;
  double firstShortCount = 0;  // a split among them leaves fewer than Blocks.RatioLongs - 1
  for (k += mark.Longs; k + mark.Shorts < count; ++mark.Shorts) {
    const double period = train.Period(k + mark.Shorts);
    if (period >= shorts.Period * (1 + roughRatio) / 2) {
      // Two shorts run together where noise took the edge between them look like a long;
      // more shorts after it, each as long as the mark's, than any byte holds say the mark
      // goes on. It tells nothing of the speed.
      std::size_t after = 0;
      while (after <= static_cast<std::size_t>(kLongestDataShortRun) && k + mark.Shorts + 1 + after < count &&
             AgreesWith(train.Period(k + mark.Shorts + 1 + after), shorts.Period))
        ++after;
      if (mark.Shorts == 0 || !AgreesWith(period, 2 * shorts.Period) ||
          after <= static_cast<std::size_t>(kLongestDataShortRun))
        break;
      shorts.Pass(period);
      continue;
    }
    if (period < Rules().Frames.SplitPulseRatio * shorts.Period) {
      const std::size_t pieces = SplitPiecesAt(train, k + mark.Shorts, shorts.Period, shorts.Period);
      if (pieces == 0) break;
      for (std::size_t piece = 0; piece < pieces; ++piece) shorts.Pass(train.Period(k + mark.Shorts + piece));
      mark.Shorts += pieces - 1;
      continue;
    }
    if (mark.Shorts > 0 && mark.Shorts < Rules().Blocks.RatioLongs) {
      firstShorts += period;
      ++firstShortCount;
    }
    // Not from the last short on one polarity either: half a short and half a long.
    if (AgreesWith(period, shorts.Period))
      shorts.Learn(period);
    else
      shorts.Pass(period);
  }
  if (mark.Shorts < Rules().Blocks.RatioLongs) return mark;
  const double firstShort = firstShortCount > 0 ? firstShorts / firstShortCount : shorts.Period;
  const double ratio = longPeriod / firstShort;
  mark.Timing = {shorts.Period, shorts.Period * ratio, shorts.Speed.Slope()};
  return mark;
}

std::size_t CountShortRun(const PulseTrain& train, std::size_t k, const BlockTiming& timing) {
  std::size_t n = 0;
  for (; k + n < train.Count(); ++n) {
    const double period = train.Period(k + n);
    if (period >= timing.Boundary() || period < Rules().Frames.SplitPulseRatio * timing.Short) break;
  }
  return n;
}

bool MarkBeginsAt(const PulseTrain& train, std::size_t k, const BlockTiming& timing) {
  RunReference shorts{timing.Short};
  shorts.Speed.SetSlope(timing.Slope);
  const MarkRun mark = FollowMark(train, k, shorts);
  return mark.Longs >= static_cast<std::size_t>(Rules().Blocks.MarkMinLongs) &&
         mark.Shorts >= static_cast<std::size_t>(Rules().Blocks.MarkMinShorts);
}

std::size_t CountSteadyShorts(const PulseTrain& train, std::size_t k, const BlockTiming& timing) {
  const std::size_t shorts = CountShortRun(train, k, timing);
  std::size_t most = 0;
  std::size_t steady = 0;
  double reference = 0;
  for (std::size_t j = k; j < k + shorts; ++j) {
    const double period = train.Period(j);
    if (steady > 0 && std::abs(period / reference - 1) <= Rules().Blocks.LeaderTolerance) {
      reference += (period - reference) * Rules().Frames.TrackingWeight;
      ++steady;
    } else {
      reference = period;
      steady = 1;
    }
    most = std::max(most, steady);
  }
  return most;
}

}  // namespace tapirex::recovery
