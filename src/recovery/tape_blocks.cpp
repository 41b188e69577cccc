#include "recovery/tape_blocks.h"

#include <cmath>
#include <cstdlib>

#include "recovery/recovery_rules.h"
#include "tape/family.h"

namespace tapirex::recovery {
namespace {

// How far the mark found lies from the one the family's SAVE writes, in pulses. Read with
// its pulses beginning at the wrong half, a mark's last short runs on into the long after it,
// which then counts as one more short.
int MarkOffBy(const BlockLocation& block) {
  const tape::FamilyGrammar grammar = tape::GrammarOf(block.Family);
  const tape::BlockGrammar& written = block.Kind == BlockKind::Header ? grammar.Header : grammar.Body;
  return std::abs(block.MarkLongs - written.MarkLongs) + std::abs(block.MarkShorts - written.MarkShorts);
}

// How far the mark's first long lies from a long, in short periods. Read from the wrong half
// of its pulses, it is half a short and half a long: this tells where the counts do not.
double FirstLongOffBy(const PulseTrain& train, const BlockLocation& block) {
  if (block.MarkStart >= train.Count() || block.Timing.Short <= 0) return 0;
  return std::abs(train.Period(block.MarkStart) - block.Timing.Long) / block.Timing.Short;
}

SampleSpan MarkSpan(const PulseTrain& train, const BlockLocation& block) {
  return {train.Start(block.MarkStart), train.Start(std::min(block.DataStart, train.Count()))};
}

bool Overlap(const SampleSpan& a, const SampleSpan& b) { return a.Start < b.End && b.Start < a.End; }

}  // namespace

std::vector<TapeBlock> MergePolarities(const std::array<PulseTrain, 2>& trains,
                                       const std::array<std::vector<BlockLocation>, 2>& blocks) {
  std::vector<TapeBlock> merged;
  std::size_t next[2] = {0, 0};
  while (next[kRising] < blocks[kRising].size() || next[kFalling] < blocks[kFalling].size()) {
    const BlockLocation* at[2] = {nullptr, nullptr};
    for (const std::size_t polarity : {kRising, kFalling})
      if (next[polarity] < blocks[polarity].size()) at[polarity] = &blocks[polarity][next[polarity]];
    TapeBlock block;
    if (at[kRising] && at[kFalling] &&
        Overlap(MarkSpan(trains[kRising], *at[kRising]), MarkSpan(trains[kFalling], *at[kFalling]))) {
      block.Found = {*at[kRising], *at[kFalling]};
      ++next[kRising];
      ++next[kFalling];
    } else {
      // The earlier of the two stands alone.
      const std::size_t polarity =
          !at[kFalling] || (at[kRising] && trains[kRising].Start(at[kRising]->MarkStart) <
                                               trains[kFalling].Start(at[kFalling]->MarkStart))
              ? kRising
              : kFalling;
      block.Found[polarity] = *at[polarity];
      block.First = polarity;
      ++next[polarity];
    }
    merged.push_back(block);
  }
  // Where a block's marks do not tell, the polarity that most blocks' marks do.
  int written[2] = {0, 0};
  for (const TapeBlock& block : merged)
    for (const std::size_t polarity : {kRising, kFalling})
      if (block.Found[polarity] && MarkOffBy(*block.Found[polarity]) == 0) ++written[polarity];
  const std::size_t most = written[kFalling] > written[kRising] ? kFalling : kRising;
  for (TapeBlock& block : merged) {
    if (!block.Found[kRising] || !block.Found[kFalling]) continue;
    const int rising = MarkOffBy(*block.Found[kRising]);
    const int falling = MarkOffBy(*block.Found[kFalling]);
    const double risingLong = FirstLongOffBy(trains[kRising], *block.Found[kRising]);
    const double fallingLong = FirstLongOffBy(trains[kFalling], *block.Found[kFalling]);
    if (rising != falling)
      block.First = rising < falling ? kRising : kFalling;
    else if (std::abs(risingLong - fallingLong) > Rules().Blocks.FirstLongTells)
      block.First = risingLong < fallingLong ? kRising : kFalling;
    else
      block.First = most;
  }
  return merged;
}

}  // namespace tapirex::recovery
