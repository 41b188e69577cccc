#include "recovery/block_finder.h"

#include <algorithm>
#include <cmath>

#include "recovery/parallel_tasks.h"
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
// A long this far off the mark's reference, beside one off the other way, is likely one of
// a pair that an edge moved by noise lies between; flutter changes the speed by a per cent
// or two from one long to the next.
constexpr double kMovedEdgeShare = 0.1;
// The mark's first pulse on one polarity: half a short and half a long.
constexpr double kHalfLongRatio = (1 + kInitialLongRatio) / 2;

bool AgreesWith(double period, double reference) {
  return std::abs(period / reference - 1) <= kLeaderTolerance;
}

// How many pulses from `k` are pieces that noise split off pulses of a run of `reference`
// samples, the run going on after them: two that together are as long as one (as two shorts
// are as long as a long, one of them must be a sliver no pulse of the tape is, or the run
// must go on with one of its own after them), or a sliver alone, cut off the pulse before.
// 0 when the run ends at `k`.
std::size_t SplitPiecesAt(const PulseTrain& train, std::size_t k, double reference, double shortPeriod) {
  const std::size_t count = train.Count();
  if (k + 1 >= count) return 0;
  const double first = train.Period(k);
  const double second = train.Period(k + 1);
  const double sliver = kSplitPulseRatio * shortPeriod;
  const bool goesOn = k + 2 < count && AgreesWith(train.Period(k + 2), reference);
  if (AgreesWith(first + second, reference) && (std::min(first, second) < sliver || goesOn)) return 2;
  if (first < sliver && AgreesWith(second, reference)) return 1;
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
  return std::abs(first) > kMovedEdgeShare && first * second < 0 && std::abs(pair) <= kMovedEdgeShare &&
         std::abs(pair) < std::abs(first) / 2;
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

// The leader before pulse `k`, where a piece of leader too short for a block begins: near
// the noise limit two glitches now and then come closer than FollowLeader looks past, and
// the piece before the mark is the end of a leader all the same. Walks back across odd
// pulses as few as a glitch, each time the leader goes on with a few pulses in a row, and
// follows the short period from `reference` on, until it has `enough` pulses.
struct LeaderBefore {
  std::size_t Start = 0;
  int Pulses = 0;
};
LeaderBefore LeaderPulsesBefore(const PulseTrain& train, std::size_t k, double reference, int enough) {
  LeaderBefore before{k, 0};
  std::size_t inRow = 0;
  int odd = 0;  // since the last few in a row
  for (std::size_t j = k; j > 0 && before.Pulses < enough;) {
    const double period = train.Period(--j);
    if (!AgreesWith(period, reference)) {
      inRow = 0;
      if (++odd > kLeaderGlitchPulses) break;
      continue;
    }
    reference += (period - reference) * kLeaderTrackingWeight;
    ++before.Pulses;
    before.Start = j;
    if (++inRow >= kLeaderResumePulses) odd = 0;
  }
  return before;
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
  double ratioLongs = 0;  // the longs ratioSum holds
  for (; k + mark.Longs < count; ++mark.Longs) {
    const double period = train.Period(k + mark.Longs);
    if (mark.Longs < kRatioLongs) {
      // A long that noise split into a sliver and the rest, or into two pieces with the run
      // going on after them (a mark holds no shorts among its longs): together they are
      // the long.
      double whole = period;
      std::size_t pieces = 1;
      if (mark.Longs > 0 && period / shorts.Period <= kInitialLongRatio && k + mark.Longs + 1 < count) {
        const double next = train.Period(k + mark.Longs + 1);
        const auto isLong = [&](double piece) {
          return piece / shorts.Period > kInitialLongRatio && piece / shorts.Period < kLongestLongRatio;
        };
        const bool goesOn = k + mark.Longs + 2 < count && isLong(train.Period(k + mark.Longs + 2));
        if (std::min(period, next) < kSplitPulseRatio * shorts.Period || (goesOn && isLong(period + next))) {
          whole = period + next;
          pieces = 2;
        }
      }
      const double ratio = whole / shorts.Period;
      const double shortest = mark.Longs == 0 ? kHalfLongRatio : kInitialLongRatio;
      if (ratio <= shortest || ratio >= kLongestLongRatio) break;
      if (mark.Longs > 0) {
        ratioSum += ratio;
        ++ratioLongs;
      }
      shorts.Pass(whole);
      mark.Longs += pieces - 1;
      if (mark.Longs + 1 >= kRatioLongs) {
        longs = {shorts.Period * ratioSum / ratioLongs, SpeedTracker{kLongTrackingWeight, kLongSlopeWeight}};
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
  if (mark.Longs < kRatioLongs) return mark;

  // The shorts, below the boundary between them and longs as long as the first ones made
  // out, followed with the speed. How long a long is against a short is told where they meet:
  // by the longs' last period against the first shorts (all but the very first again).
  const double longPeriod = longs.Period;
  const double roughRatio = ratioSum / ratioLongs;
  shorts.Period = longPeriod / roughRatio;
  shorts.Speed.SetSlope(longs.Speed.Slope());
  double firstShorts = 0;
  double firstShortCount = 0;  // a split among them leaves fewer than kRatioLongs - 1
  for (k += mark.Longs; k + mark.Shorts < count; ++mark.Shorts) {
    const double period = train.Period(k + mark.Shorts);
    if (period >= shorts.Period * (1 + roughRatio) / 2) break;
    if (period < kSplitPulseRatio * shorts.Period) {
      const std::size_t pieces = SplitPiecesAt(train, k + mark.Shorts, shorts.Period, shorts.Period);
      if (pieces == 0) break;
      for (std::size_t piece = 0; piece < pieces; ++piece) shorts.Pass(train.Period(k + mark.Shorts + piece));
      mark.Shorts += pieces - 1;
      continue;
    }
    if (mark.Shorts > 0 && mark.Shorts < kRatioLongs) {
      firstShorts += period;
      ++firstShortCount;
    }
    // Not from the last short on one polarity either: half a short and half a long.
    if (AgreesWith(period, shorts.Period))
      shorts.Learn(period);
    else
      shorts.Pass(period);
  }
  if (mark.Shorts < kRatioLongs) return mark;
  const double firstShort = firstShortCount > 0 ? firstShorts / firstShortCount : shorts.Period;
  const double ratio = longPeriod / firstShort;
  mark.Timing = {shorts.Period, shorts.Period * ratio, shorts.Speed.Slope()};
  return mark;
}

// The search for blocks, one step at a time. Only the pulse it stands on steers it, so two
// walks that once stand on the same pulse go on alike.
class BlockSearch {
 public:
  BlockSearch(const PulseTrain& train, int sampleRate)
      : train_(train),
        samplesPerMicro_(sampleRate / 1e6),
        minLeader_(kLeaderMinMicros * samplesPerMicro_),
        maxLeader_(kLeaderMaxMicros * samplesPerMicro_) {}

  // Adds the block whose leader begins at pulse `k`, if one does, and returns the pulse the
  // search goes on from.
  std::size_t StepFrom(std::size_t k, std::vector<BlockLocation>& blocks) const {
    const double first = train_.Period(k);
    if (first < minLeader_ || first > maxLeader_) return k + 1;
    const LeaderRun leader = FollowLeader(train_, k);
    std::size_t next = leader.End;
    LeaderBefore before{k, 0};
    if (leader.Pulses >= kLeaderGlitchMinRun && leader.Pulses < kLeaderMinPulses)
      before = LeaderPulsesBefore(train_, k, leader.MeanPeriod, kLeaderMinPulses - leader.Pulses);
    if (leader.Pulses + before.Pulses >= kLeaderMinPulses) {
      // The bits are decided against the periods as they stand where the data begins.
      const Mark mark = FollowMark(train_, leader.End, leader.Short);
      if (mark.Longs >= static_cast<std::size_t>(kMarkMinLongs) &&
          mark.Shorts >= static_cast<std::size_t>(kMarkMinShorts)) {
        BlockLocation block;
        block.Kind =
            mark.Longs >= static_cast<std::size_t>(kHeaderMarkMinLongs) ? BlockKind::Header : BlockKind::Body;
        block.Family = leader.MeanPeriod / samplesPerMicro_ < kFamilySplitMicros ? TimingFamily::Mz2000
                                                                                 : TimingFamily::Mz700;
        block.LeaderStart = before.Start;
        block.MarkStart = leader.End;
        block.DataStart = leader.End + mark.Longs + mark.Shorts;
        block.LeaderPulses = leader.Pulses + before.Pulses;
        block.MarkLongs = static_cast<int>(mark.Longs);
        block.MarkShorts = static_cast<int>(mark.Shorts);
        block.Timing = mark.Timing;
        block.MeanTiming = {leader.MeanPeriod, leader.MeanPeriod * mark.Timing.Long / mark.Timing.Short, 0};
        blocks.push_back(block);
        next = block.DataStart;
      }
    }
    return next > k ? next : k + 1;
  }

 private:
  const PulseTrain& train_;
  double samplesPerMicro_;
  double minLeader_;
  double maxLeader_;
};

// One piece's walk of the search: the pulses it stood on, in order, and the blocks it found.
struct Walk {
  std::size_t At = 0;  // where it goes on from
  std::vector<std::size_t> Stood;
  std::vector<BlockLocation> Blocks;
};

// A few pieces per thread, none so short that starting a walk costs much: on a busy machine
// the threads that get a core take on the pieces of those that do not.
std::size_t PiecePulsesFor(std::size_t pulses) {
  constexpr std::size_t kPiecesPerThread = 3;
  constexpr std::size_t kLeastPiecePulses = 1 << 14;
  const std::size_t pieces = kPiecesPerThread * WorkerThreads();
  return std::max(kLeastPiecePulses, (pulses + pieces - 1) / pieces);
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
  return FindBlocksInPieces(train, sampleRate, PiecePulsesFor(train.Count()));
}

std::vector<BlockLocation> FindBlocksInPieces(const PulseTrain& train, int sampleRate,
                                              std::size_t piecePulses) {
  const BlockSearch search(train, sampleRate);
  const std::size_t count = train.Count();
  piecePulses = std::clamp<std::size_t>(piecePulses, 1, std::max<std::size_t>(count, 1));
  const std::size_t pieces = (count + piecePulses - 1) / piecePulses;
  const auto pieceEnd = [&](std::size_t piece) { return std::min(count, (piece + 1) * piecePulses); };

  std::vector<Walk> walks(pieces);
  RunInParallel(pieces, [&](std::size_t piece) {
    Walk& walk = walks[piece];
    walk.At = piece * piecePulses;
    const std::size_t end = pieceEnd(piece);
    walk.Stood.reserve(end - walk.At);
    while (walk.At < end) {
      walk.Stood.push_back(walk.At);
      walk.At = search.StepFrom(walk.At, walk.Blocks);
    }
  });

  // Each walk's blocks count from where it took over (the search's own walk from there on)
  // to where the next took over from it: by where their marks begin, which the step that
  // found them stood before and the next step after (the leader may begin further back).
  std::vector<BlockLocation> blocks;
  const auto take = [&blocks](const Walk& walk, std::size_t from, std::size_t to) {
    for (const BlockLocation& block : walk.Blocks)
      if (block.MarkStart >= from && block.MarkStart < to) blocks.push_back(block);
  };
  Walk* current = pieces > 0 ? &walks[0] : nullptr;
  std::size_t from = 0;
  for (std::size_t piece = 1; piece < pieces; ++piece) {
    // The walk before goes on over the piece until it stands where this piece's walk stood;
    // where it never does, it is the search's own walk over the whole piece.
    const std::vector<std::size_t>& stood = walks[piece].Stood;
    auto next = stood.begin();
    bool joined = false;
    while (!joined && current->At < pieceEnd(piece)) {
      next = std::lower_bound(next, stood.end(), current->At);
      joined = next != stood.end() && *next == current->At;
      if (!joined) current->At = search.StepFrom(current->At, current->Blocks);
    }
    if (joined) {
      take(*current, from, current->At);
      from = current->At;
      current = &walks[piece];
    }
  }
  if (current != nullptr) take(*current, from, count);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    blocks[b].SearchEnd = b + 1 < blocks.size() ? blocks[b + 1].LeaderStart : count;
  return blocks;
}

}  // namespace tapirex::recovery
