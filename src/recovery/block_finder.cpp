#include "recovery/block_finder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "recovery/parallel_tasks.h"
#include "recovery/pulse_runs.h"
#include "recovery/recovery_rules.h"
#include "recovery/speed_tracker.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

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
    if (run.Pulses < Rules().Blocks.LeaderGlitchMinRun) break;
    bool resumed = false;
    for (std::size_t skip = 1;
         skip <= static_cast<std::size_t>(Rules().Blocks.LeaderGlitchPulses) && !resumed; ++skip) {
      if (j + skip + Rules().Blocks.LeaderResumePulses > count) break;
      resumed = true;
      for (std::size_t m = 0; m < Rules().Blocks.LeaderResumePulses; ++m)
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
  double Periods = 0;  // their sum
  int Odd = 0;         // pulses passed over
};
LeaderBefore LeaderPulsesBefore(const PulseTrain& train, std::size_t k, double reference, int enough) {
  LeaderBefore before{k, 0, 0, 0};
  std::size_t inRow = 0;
  int odd = 0;  // since the last few in a row
  for (std::size_t j = k; j > 0 && before.Pulses < enough;) {
    const double period = train.Period(--j);
    if (!AgreesWith(period, reference)) {
      inRow = 0;
      if (++odd > Rules().Blocks.LeaderGlitchPulses) break;
      ++before.Odd;
      continue;
    }
    reference += (period - reference) * Rules().Blocks.LeaderTrackingWeight;
    ++before.Pulses;
    before.Periods += period;
    before.Start = j;
    if (++inRow >= Rules().Blocks.LeaderResumePulses) odd = 0;
  }
  return before;
}

// The search for blocks, one step at a time. Only the pulse it stands on steers it, so two
// walks that once stand on the same pulse go on alike.
class BlockSearch {
 public:
  BlockSearch(const PulseTrain& train, int sampleRate)
      : train_(train),
        samplesPerMicro_(sampleRate / 1e6),
        minLeader_(Rules().Blocks.LeaderMinMicros * samplesPerMicro_),
        maxLeader_(Rules().Blocks.LeaderMaxMicros * samplesPerMicro_) {}

  // Adds the block whose leader begins at pulse `k`, if one does, and returns the pulse the
  // search goes on from.
  std::size_t StepFrom(std::size_t k, std::vector<BlockLocation>& blocks) const {
    const double first = train_.Period(k);
    if (first < minLeader_ || first > maxLeader_) return k + 1;
    const LeaderRun leader = FollowLeader(train_, k);
    std::size_t next = leader.End;
    // Near the noise limit the piece of leader between its last glitch and the mark may be
    // shorter than FollowLeader looks past glitches in: longer than any byte's run of shorts,
    // it is a leader's when one goes on before it with glitches as rare as a leader's are
    // (data of zero bytes has an odd pulse every ninth), and a mark follows.
    if (leader.Pulses > kLongestDataShortRun) {
      // The bits are decided against the periods as they stand where the data begins.
      const auto [markStart, mark] = MarkAfterLeader(leader);
      LeaderBefore before{k, 0, 0, 0};
      if (markStart && leader.Pulses < Rules().Blocks.LeaderMinPulses)
        before =
            LeaderPulsesBefore(train_, k, leader.MeanPeriod, Rules().Blocks.LeaderMinPulses - leader.Pulses);
      const double meanPeriod =
          (leader.MeanPeriod * leader.Pulses + before.Periods) / (leader.Pulses + before.Pulses);
      const bool rareGlitches = before.Odd <= 1 + before.Pulses / Rules().Blocks.LeaderGlitchMinRun;
      if (markStart && rareGlitches && leader.Pulses + before.Pulses >= Rules().Blocks.LeaderMinPulses) {
        BlockLocation block;
        block.Kind = mark.Longs >= static_cast<std::size_t>(Rules().Blocks.HeaderMarkMinLongs)
                         ? BlockKind::Header
                         : BlockKind::Body;
        block.Family = meanPeriod / samplesPerMicro_ < Rules().Blocks.FamilySplitMicros ? tape::Family::Mz80B
                                                                                        : tape::Family::Mz700;
        block.LeaderStart = before.Start;
        block.MarkStart = *markStart;
        block.DataStart = *markStart + mark.Longs + mark.Shorts;
        block.LeaderPulses = leader.Pulses + before.Pulses;
        block.MarkLongs = static_cast<int>(mark.Longs);
        block.MarkShorts = static_cast<int>(mark.Shorts);
        block.Timing = mark.Timing;
        block.MeanTiming = {meanPeriod, meanPeriod * mark.Timing.Long / mark.Timing.Short, 0};
        blocks.push_back(block);
        next = block.DataStart;
      }
    }
    return next > k ? next : k + 1;
  }

 private:
  // The mark after `leader`: where the leader ends, or after as many odd pulses as a glitch
  // inside a leader is. Noise that moves the edge between the leader's last short and the
  // mark's first long, or cuts a sliver off either, ends the leader a pulse or two early
  // with pulses that are neither. A glitch too near the mark for the leader to go on after
  // it also ends the leader: the mark may follow it after fewer shorts than that.
  std::pair<std::optional<std::size_t>, MarkRun> MarkAfterLeader(const LeaderRun& leader) const {
    RunReference shorts = leader.Short;
    const auto mostOdd =
        static_cast<std::size_t>(Rules().Blocks.LeaderGlitchPulses) + Rules().Blocks.LeaderResumePulses - 1;
    for (std::size_t skip = 0; skip <= mostOdd && leader.End + skip < train_.Count(); ++skip) {
      const std::size_t start = leader.End + skip;
      const MarkRun mark = FollowMark(train_, start, shorts);
      if (mark.Longs >= static_cast<std::size_t>(Rules().Blocks.MarkMinLongs) &&
          mark.Shorts >= static_cast<std::size_t>(Rules().Blocks.MarkMinShorts))
        return {start, mark};
      shorts.Pass(train_.Period(start));
    }
    return {std::nullopt, {}};
  }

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
