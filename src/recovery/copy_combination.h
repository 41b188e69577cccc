#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recovery/copy_alignment.h"
#include "recovery/frame_reader.h"

namespace tapirex::recovery {

// A block's bytes decided bit by bit from every copy that read them.
struct CombinedBlock {
  std::vector<std::uint8_t> Bytes;  // data, then the checksum
  // 8 per byte, most significant first: the copies' margins added, above 0 for a 1.
  std::vector<float> BitMargins;
  std::vector<std::uint8_t> ReadBy;  // per byte: 1 the first copy, 2 the second, 3 both
  std::vector<bool> InStep;          // per byte: some copy read it where its frames were in step
  std::vector<double> Positions;     // per byte: sample position of a frame that read it
  // Each copy's own reading, when it read every byte in step: a candidate of its own, with
  // that copy's margins bit by bit.
  std::array<std::optional<std::vector<std::uint8_t>>, 2> Copies;
  std::array<std::vector<float>, 2> CopyBitMargins;
  // How far the margins of ordinary pulses stray in the rougher of the copies (see
  // MarginSpread): a margin from one copy is judged against it.
  float Spread = 0;
  // Bytes both copies read surely and in step, as different values, with each copy's value:
  // adding margins cannot settle them. So are the bytes of a stretch where the copies' pulses
  // are each other's moved by one (see ShiftedStretch), whose margins are dropped: there
  // the one copy or the other holds for the whole stretch, which ConflictGroup tells (the
  // same number for the bytes of one stretch).
  std::vector<std::size_t> Conflicts;
  std::vector<std::array<std::uint8_t, 2>> ConflictValues;
  std::vector<std::size_t> ConflictGroup;
  // Per byte, each copy's value where it read the byte surely and in step, else nothing: a
  // reading the checksum passes must not contradict these.
  std::vector<std::array<std::optional<std::uint8_t>, 2>> SureReadings;
  // Per byte, each copy's value where it read the byte in step, sure or not: where both
  // read a byte, the bits they differ in are the choices the checksum must settle.
  std::vector<std::array<std::optional<std::uint8_t>, 2>> InStepReadings;
  // Per byte, the bits of each in-step reading decided surely (a weak frame has sure bits too).
  std::vector<std::array<std::uint8_t, 2>> SureBits;
  // The margins weigh likelihoods (see Verdict.SureLikelihood): the verdict weighs the other
  // readings that pass the checksum by how likely they are.
  bool LikelihoodMargins = false;

  bool Complete() const;                         // every byte was read by some copy
  bool AllInStep() const;                        // and in step
  float BitConfidence(std::size_t bit) const;    // 0 or more
  float ByteConfidence(std::size_t byte) const;  // its least sure bit
};

// Adds the copies' signed margins bit by bit: where they agree the decision grows surer,
// where they disagree the surer one wins and the result is weak. A frame whose start pulse
// failed counts for less. A byte read by one copy only comes from it.
CombinedBlock CombineCopies(const BlockLayout& layout, const CopyFrames& first, const CopyFrames* second);

}  // namespace tapirex::recovery
