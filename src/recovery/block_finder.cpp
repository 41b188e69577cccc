#include "recovery/block_finder.h"

#include <algorithm>
#include <cmath>

#include "recovery/speed_tracker.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// How much a leader's reference period, and how fast it changes, follow each new pulse:
// enough for flutter of ten hertz, which changes the speed by up to a per cent per pulse.
constexpr double kLeaderTrackingWeight = 0.15;
constexpr double kLeaderSlopeWeight = 0.008;
// The same per short period of tape for a mark's longs, each as long as about two shorts.
constexpr double kLongTrackingWeight = 2 * kLeaderTrackingWeight;
constexpr double kLongSlopeWeight = 4 * kLeaderSlopeWeight;
// Pulses in range after a glitch before the leader is taken to go on.
constexpr std::size_t kLeaderResumePulses = 4;
// Pulses a leader must already have before a glitch is looked past.
constexpr int kLeaderGlitchMinRun = 16;
// A mark's long pulses lie below this many short periods (two shorts run together by a
// dropout are about twice as long; anything longer is silence).
constexpr double kLongestLongRatio = 3.0;
// The first few longs of a mark tell how long a long is against a short; the speed
// changes little over them.
constexpr std::size_t kRatioLongs = 6;
// The mark's first pulse on one polarity: half a short and half a long.
constexpr double kHalfLongRatio = (1 + kInitialLongRatio) / 2;

bool AgreesWith(double period, double reference) {
  return std::abs(period / reference - 1) <= kLeaderTolerance;
}

// The short period followed along the pulses of a leader and a mark, with the tape's speed.
struct RunReference {
  double Period = 0;
  SpeedTracker Speed{kLeaderTrackingWeight, kLeaderSlopeWeight};

  // Learns from a pulse of `period` samples that should have lasted `shorts` short
  // periods, and moves on past it.
  void Learn(double period, double shorts = 1) {
    Period *= Speed.Learn(period / (shorts * Period), period);
    Period *= Speed.Pass(period);
  }
  // Moves on past a pulse that tells nothing of the speed.
  void Pass(double period) { Period *= Speed.Pass(period); }
};

struct LeaderRun {
  std::size_t End = 0;  // first pulse after it
  int Pulses = 0;
  RunReference Short;  // as it stands at the end
  double MeanPeriod = 0;
};

// Follows a leader that starts at `k`, tolerating a few odd pulses inside it.
LeaderRun FollowLeader(const PulseTrain& train, std::size_t k) {
  LeaderRun run{k + 1, 1, {train.Period(k)}, train.Period(k)};
  run.Short.Pass(train.Period(k));
  const std::size_t count = train.Count();
  std::size_t j = k + 1;
  while (j < count) {
    const double period = train.Period(j);
    if (AgreesWith(period, run.Short.Period)) {
      run.Short.Learn(period);
      run.MeanPeriod += period;
      ++run.Pulses;
      run.End = ++j;
      continue;
    }
    // A glitch: skip it if the leader resumes right after. Short runs end here: they are
    // data, where looking past every odd pulse would cost more than the rest of the search,
    // and a leader that stumbles this early is found again just after.
    if (run.Pulses < kLeaderGlitchMinRun) break;
    bool resumed = false;
    for (std::size_t skip = 1; skip <= kLeaderGlitchPulses && !resumed; ++skip) {
      if (j + skip + kLeaderResumePulses > count) break;
      resumed = true;
      for (std::size_t m = 0; m < kLeaderResumePulses; ++m)
        resumed = resumed && AgreesWith(train.Period(j + skip + m), run.Short.Period);
      if (resumed) {
        for (std::size_t m = 0; m < skip; ++m) run.Short.Pass(train.Period(j + m));
        j += skip;
      }
    }
    if (!resumed) break;
  }
  run.MeanPeriod /= run.Pulses;
  return run;
}

// The tape mark at `k`, followed with the speed from `shorts` (the leader's short period
// as it stands at `k`) on: its run of long pulses, then its run of short ones, and the
// periods as they stand where it ends.
struct Mark {
  std::size_t Longs = 0;
  std::size_t Shorts = 0;
  PulseTiming Timing;
};
Mark FollowMark(const PulseTrain& train, std::size_t k, RunReference shorts) {
  Mark mark;
  const std::size_t count = train.Count();
  // The first longs are those between kInitialLongRatio and kLongestLongRatio shorts,
  // and tell roughly how long a long is (all but the very first, which on one polarity
  // is half a short and half a long); the rest must agree with the longs before them.
  RunReference longs;
  double ratioSum = 0;
  for (; k + mark.Longs < count; ++mark.Longs) {
    const double period = train.Period(k + mark.Longs);
    if (mark.Longs < kRatioLongs) {
      const double ratio = period / shorts.Period;
      const double shortest = mark.Longs == 0 ? kHalfLongRatio : kInitialLongRatio;
      if (ratio <= shortest || ratio >= kLongestLongRatio) break;
      if (mark.Longs > 0) ratioSum += ratio;
      shorts.Pass(period);
      if (mark.Longs + 1 == kRatioLongs) {
        longs = {shorts.Period * ratioSum / static_cast<double>(kRatioLongs - 1),
                 SpeedTracker{kLongTrackingWeight, kLongSlopeWeight}};
        longs.Speed.SetSlope(shorts.Speed.Slope());
      }
      continue;
    }
    if (!AgreesWith(period, longs.Period)) break;
    // The last long on one polarity is half a long and half a short: it belongs to the run
    // but tells nothing of the speed.
    const bool last =
        k + mark.Longs + 1 >= count || !AgreesWith(train.Period(k + mark.Longs + 1), longs.Period);
    if (last)
      longs.Pass(period);
    else
      longs.Learn(period);
  }
  if (mark.Longs < kRatioLongs) return mark;

  // The shorts, below the boundary between them and longs as long as the first ones made
  // out, followed with the speed. How long a long is against a short is told where they meet:
  // by the longs' last period against the first shorts (all but the very first again).
  const double longPeriod = longs.Period;
  const double roughRatio = ratioSum / static_cast<double>(kRatioLongs - 1);
  shorts.Period = longPeriod / roughRatio;
  shorts.Speed.SetSlope(longs.Speed.Slope());
  double firstShorts = 0;
  for (k += mark.Longs; k + mark.Shorts < count; ++mark.Shorts) {
    const double period = train.Period(k + mark.Shorts);
    if (period >= shorts.Period * (1 + roughRatio) / 2 || period < kSplitPulseRatio * shorts.Period) break;
    if (mark.Shorts > 0 && mark.Shorts < kRatioLongs) firstShorts += period;
    // Not from the last short on one polarity either: half a short and half a long.
    if (AgreesWith(period, shorts.Period))
      shorts.Learn(period);
    else
      shorts.Pass(period);
  }
  if (mark.Shorts < kRatioLongs) return mark;
  const double ratio = longPeriod / (firstShorts / static_cast<double>(kRatioLongs - 1));
  mark.Timing = {shorts.Period, shorts.Period * ratio, shorts.Speed.Slope()};
  return mark;
}

}  // namespace

std::size_t CountShortRun(const PulseTrain& train, std::size_t k, const PulseTiming& timing) {
  std::size_t n = 0;
  for (; k + n < train.Count(); ++n) {
    const double period = train.Period(k + n);
    if (period >= timing.Boundary() || period < kSplitPulseRatio * timing.Short) break;
  }
  return n;
}

bool MarkBeginsAt(const PulseTrain& train, std::size_t k, const PulseTiming& timing) {
  RunReference shorts{timing.Short};
  shorts.Speed.SetSlope(timing.Slope);
  const Mark mark = FollowMark(train, k, shorts);
  return mark.Longs >= static_cast<std::size_t>(kMarkMinLongs) &&
         mark.Shorts >= static_cast<std::size_t>(kMarkMinShorts);
}

std::vector<BlockLocation> FindBlocks(const PulseTrain& train, int sampleRate) {
  std::vector<BlockLocation> blocks;
  const double samplesPerMicro = sampleRate / 1e6;
  const double minLeader = kLeaderMinMicros * samplesPerMicro;
  const double maxLeader = kLeaderMaxMicros * samplesPerMicro;
  const std::size_t count = train.Count();

  std::size_t k = 0;
  while (k < count) {
    const double first = train.Period(k);
    if (first < minLeader || first > maxLeader) {
      ++k;
      continue;
    }
    const LeaderRun leader = FollowLeader(train, k);
    std::size_t next = leader.End;
    if (leader.Pulses >= kLeaderMinPulses) {
      // The bits are decided against the periods as they stand where the data begins.
      const Mark mark = FollowMark(train, leader.End, leader.Short);
      if (mark.Longs >= static_cast<std::size_t>(kMarkMinLongs) &&
          mark.Shorts >= static_cast<std::size_t>(kMarkMinShorts)) {
        BlockLocation block;
        block.Kind =
            mark.Longs >= static_cast<std::size_t>(kHeaderMarkMinLongs) ? BlockKind::Header : BlockKind::Body;
        block.Family = leader.MeanPeriod / samplesPerMicro < kFamilySplitMicros ? TimingFamily::Mz2000
                                                                                : TimingFamily::Mz700;
        block.LeaderStart = k;
        block.MarkStart = leader.End;
        block.DataStart = leader.End + mark.Longs + mark.Shorts;
        block.LeaderPulses = leader.Pulses;
        block.MarkLongs = static_cast<int>(mark.Longs);
        block.MarkShorts = static_cast<int>(mark.Shorts);
        block.Timing = mark.Timing;
        block.MeanTiming = {leader.MeanPeriod, leader.MeanPeriod * mark.Timing.Long / mark.Timing.Short, 0};
        blocks.push_back(block);
        next = block.DataStart;
      }
    }
    k = next > k ? next : k + 1;
  }
  for (std::size_t b = 0; b < blocks.size(); ++b)
    blocks[b].SearchEnd = b + 1 < blocks.size() ? blocks[b + 1].LeaderStart : count;
  return blocks;
}

}  // namespace tapirex::recovery
