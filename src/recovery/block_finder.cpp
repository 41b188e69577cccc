#include "recovery/block_finder.h"

#include <cmath>

#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// How much a leader's reference period follows each new pulse: enough for wow.
constexpr double kLeaderTrackingWeight = 0.05;
// Pulses in range after a glitch before the leader is taken to go on.
constexpr std::size_t kLeaderResumePulses = 4;
// Pulses a leader must already have before a glitch is looked past.
constexpr int kLeaderGlitchMinRun = 16;
// A mark's long pulses lie below this many short periods (two shorts run together by a
// dropout are about twice as long; anything longer is silence).
constexpr double kLongestLongRatio = 3.0;

bool AgreesWith(double period, double reference) {
  return std::abs(period / reference - 1) <= kLeaderTolerance;
}

struct LeaderRun {
  std::size_t End = 0;  // first pulse after it
  int Pulses = 0;
  double Reference = 0;
};

// Follows a leader that starts at `k`, tolerating a few odd pulses inside it.
LeaderRun FollowLeader(const PulseTrain& train, std::size_t k) {
  LeaderRun run{k + 1, 1, train.Period(k)};
  const std::size_t count = train.Count();
  std::size_t j = k + 1;
  while (j < count) {
    const double period = train.Period(j);
    if (AgreesWith(period, run.Reference)) {
      run.Reference += (period - run.Reference) * kLeaderTrackingWeight;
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
        resumed = resumed && AgreesWith(train.Period(j + skip + m), run.Reference);
      if (resumed) j += skip;
    }
    if (!resumed) break;
  }
  return run;
}

// Counts the run of long pulses at `k`; adds their periods to `sum`.
std::size_t CountLongRun(const PulseTrain& train, std::size_t k, double shortPeriod, double& sum) {
  std::size_t n = 0;
  sum = 0;
  for (; k + n < train.Count(); ++n) {
    const double period = train.Period(k + n);
    if (period <= kInitialLongRatio * shortPeriod || period >= kLongestLongRatio * shortPeriod) break;
    sum += period;
  }
  return n;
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
  double sum = 0;
  const std::size_t longs = CountLongRun(train, k, timing.Short, sum);
  return longs >= kMarkMinLongs &&
         CountShortRun(train, k + longs, timing) >= static_cast<std::size_t>(kMarkMinShorts);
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
      double longSum = 0;
      const std::size_t longs = CountLongRun(train, leader.End, leader.Reference, longSum);
      if (longs >= kMarkMinLongs) {
        const PulseTiming timing{leader.Reference, longSum / static_cast<double>(longs)};
        const std::size_t shorts = CountShortRun(train, leader.End + longs, timing);
        if (shorts >= static_cast<std::size_t>(kMarkMinShorts)) {
          BlockLocation block;
          // The bits are decided against the mark's own shorts, the pulses nearest the
          // data: the leader's end may lie at another phase of a fast flutter.
          double shortSum = 0;
          for (std::size_t m = 0; m < shorts; ++m) shortSum += train.Period(leader.End + longs + m);
          const PulseTiming markTiming{shortSum / static_cast<double>(shorts), timing.Long};
          block.Kind = longs >= kHeaderMarkMinLongs ? BlockKind::Header : BlockKind::Body;
          block.Family = leader.Reference / samplesPerMicro < kFamilySplitMicros ? TimingFamily::Mz2000
                                                                                 : TimingFamily::Mz700;
          block.LeaderStart = k;
          block.MarkStart = leader.End;
          block.DataStart = leader.End + longs + shorts;
          block.LeaderPulses = leader.Pulses;
          block.MarkLongs = static_cast<int>(longs);
          block.MarkShorts = static_cast<int>(shorts);
          block.Timing = markTiming;
          blocks.push_back(block);
          next = block.DataStart;
        }
      }
    }
    k = next > k ? next : k + 1;
  }
  for (std::size_t b = 0; b < blocks.size(); ++b)
    blocks[b].SearchEnd = b + 1 < blocks.size() ? blocks[b + 1].LeaderStart : count;
  return blocks;
}

}  // namespace tapirex::recovery
