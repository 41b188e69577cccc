#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "recovery/block_finder.h"
#include "recovery/leader_equaliser.h"
#include "recovery/pulse_detector.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// The readings of a block's pulses, in the order they are tried: a later one only where the
// ones before it did not verify the block, so that a clean tape costs nothing more. The edges'
// reading is the polarity's whole train; the others decide the pulses again over the block's
// own stretch, from its conditioned signal (StretchSignal).
inline constexpr std::array kReadingOrder{PulseReading::Edges, PulseReading::Shapes, PulseReading::Sequence,
                                          PulseReading::EqualisedShapes, PulseReading::EqualisedSequence};

// The samples that the readings after the edges look at for the block at `location` in
// `edgeTrain`: from a few hundred leader pulses before its mark to where the next block's
// leader begins, no further than its copies can reach when its length in bytes is
// `certainBytes`. Nothing when the block lies outside the train or the recording's
// `totalSamples`.
struct SampleRange {
  std::size_t First = 0;
  std::size_t Last = 0;  // exclusive
};
std::optional<SampleRange> StretchOf(const PulseTrain& edgeTrain, const BlockLocation& location,
                                     std::optional<std::size_t> certainBytes, int sampleRate,
                                     std::size_t totalSamples);

// Where an equalised stretch puts its block: the mark's first pulse and the pulse after the
// mark (recording positions), and the timing there, all fitted to the leader. The edges put
// them where the channel moved the pulses to.
struct FittedPlace {
  double MarkStart = 0;
  double DataStart = 0;
  BlockTiming Timing;
};

// What the edge finder made of a block's stretch, conditioned on its own: the signal and the
// edges of the polarity read, from the stretch's first sample, at the working rate
// (WorkingStep): sample j of the signal stands at sample First + j * Step of the recording.
struct StretchSignal {
  std::size_t First = 0;  // sample of the recording where the stretch begins
  int Step = 1;
  int Rate = 0;  // of the signal
  std::vector<float> Level;
  std::vector<double> Edges;
  std::vector<float> EdgeConfidence;
  std::optional<FittedPlace> Fitted;  // for an equalised stretch
};

// The equaliser's view of the block at `location` in `edgeTrain` whose stretch begins at
// sample `first`: its last leader pulses where the edges found them and the mark's pulses
// as the machine writes them, for the polarity whose pulses begin high when `highFirst`.
KnownPulses KnownLeadIn(const PulseTrain& edgeTrain, const BlockLocation& location, std::size_t first,
                        bool highFirst);

// One reading of a block over its stretch.
struct BlockPulses {
  PulseReading Reading = PulseReading::Shapes;
  DecidedPulses Pulses;  // at the recording's sample positions
  // The block among them, where the edges found it: its mark and data begin with the same
  // pulses. Nothing when they are not found there again.
  std::optional<BlockLocation> Location;
  // Where pulses unlike the tape's were decided (a click, a burst, a silence), in the
  // signal's samples from the stretch's first: a later reading weakens its pulses there.
  std::vector<SampleSpan> Damage;

  PulseTrain Train() const { return Pulses.Train(); }
  // Whether a pulse unlike the tape's lies within `span`, from the block's mark on.
  bool UnlikeWithin(const SampleSpan& span) const;
};

// Decides the pulses of the block at `location` in `edgeTrain` over its stretch `signal` the
// way `reading` says (any but Edges; an equalised one on an equalised `signal`), with
// `damage` (as BlockPulses::Damage) that an earlier reading saw. `highFirst`: the polarity
// read, whose pulses begin with their high half.
BlockPulses DecideBlockPulses(PulseReading reading, const StretchSignal& signal, const PulseTrain& edgeTrain,
                              const BlockLocation& location, bool highFirst, int sampleRate,
                              std::span<const SampleSpan> damage);

}  // namespace tapirex::recovery
