#include "recovery/tape_blocks.h"

#include <cstdlib>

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
    block.First = rising < falling ? kRising : falling < rising ? kFalling : most;
  }
  return merged;
}

}  // namespace tapirex::recovery
