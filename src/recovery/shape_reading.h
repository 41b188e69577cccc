#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "recovery/block_finder.h"
#include "recovery/block_reader.h"
#include "recovery/pulse_detector.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// A second reading of blocks the edges alone did not verify: the block's stretch of the
// recording is conditioned again and its pulses decided from their shapes (DecidePulses),
// which hold through noise that splits and merges pulses at their edges; where that does
// not verify either, a third, from the likeliest sequence of pulses over the stretch
// (DecideSequence). Only such blocks pay for them, so a clean tape costs nothing more.
class ShapeReading {
 public:
  // `highFirst`: the polarity read, whose pulses begin with their high half (the rising
  // edges). Keeps a view of `samples`.
  ShapeReading(std::span<const float> samples, int sampleRate, bool highFirst);
  ShapeReading(std::span<const std::uint8_t> samples, int sampleRate, bool highFirst);

  // The block at `location` in `edgeTrain` (pulses straight from the polarity's edges), read
  // from the shapes; nothing when its leader and mark are not found there again.
  std::optional<BlockResult> Read(const PulseTrain& edgeTrain, const BlockLocation& location,
                                  ExpectedLength length) const;

 private:
  // The block read from `pulses`, decided on the stretch from sample `offset` on. With
  // `unlikeRefuses`, a pulse unlike the tape's among the copies' frames refuses the reading;
  // without, the decider has handed such pulses on weak already.
  std::optional<BlockResult> ReadDecided(DecidedPulses pulses, double offset, const PulseTrain& edgeTrain,
                                         const BlockLocation& location, ExpectedLength length,
                                         bool unlikeRefuses) const;

  std::variant<std::span<const float>, std::span<const std::uint8_t>> samples_;
  int sampleRate_;
  bool highFirst_;
};

}  // namespace tapirex::recovery
