#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recovery/block_finder.h"
#include "recovery/block_verdict.h"
#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// Where a block's parts lie on the recording, so that they can be shown and selected.
struct BlockPlace {
  SampleSpan Leader;
  SampleSpan Mark;
  SampleSpan FirstCopy;  // the frames of the first copy, checksum included
  std::optional<SampleSpan> SecondCopy;
};

struct BlockResult {
  BlockKind Kind = BlockKind::Header;
  tape::Family Family = tape::Family::Mz700;
  BlockStatus Status = BlockStatus::Failed;
  BlockSource Source = BlockSource::Copy1;
  EvidenceLevel Evidence = EvidenceLevel::Damaged;
  PulseReading Reading = PulseReading::Edges;  // how the pulses it was read from were decided
  bool Inverted = false;                       // read falling edge to falling edge
  std::vector<std::uint8_t> Data;              // without the checksum
  int Copies = 0;                              // copies found on the tape: 1 or 2
  int RepairedBits = 0;
  // Bytes where the two copies were read differently although both read them surely, or
  // read them in step a pulse apart (see ShiftedStretch); the checksum decided which reading
  // holds, or the block failed when it could not.
  std::size_t CopiesDiffer = 0;
  // The second copy agreed with the first in too few bytes to be a copy of the same block
  // (another recording over it?); CopiesDiffer counts the bytes both read surely that differ.
  bool SecondCopyOther = false;
  // For an ambiguous block: each copy's own bytes (without the checksum) when they pass its
  // checksum, so that both can be kept.
  std::array<std::optional<std::vector<std::uint8_t>>, 2> CopyData;
  // For a failed block: offsets into Data (or the checksum after it) of bytes in doubt,
  // and the sample position of the first of them (or of the checksum when no byte stands
  // out).
  std::vector<std::size_t> DamagedOffsets;
  std::optional<double> FailurePosition;
  double StartPosition = 0;  // sample position where the leader begins
  std::size_t End = 0;       // pulse index after the last copy read
  BlockPlace Place;
  // For a failed block: the stretches of the first copy that hold the bytes in doubt; the
  // whole first copy when no byte stands out.
  std::vector<SampleSpan> DamagedSpans;
  // For a failed block in which no byte stands out: its 1 bits counted less the count its
  // checksum stores (a block written wrong, or damage the bits do not show).
  std::optional<int> ChecksumOffBy;

  bool Verified() const { return Status != BlockStatus::Failed; }
};

// What is known of a block's length before it is read.
struct ExpectedLength {
  std::optional<std::size_t> Bytes;  // without it the block ends where its frames do
  // The length is a fact (a header's 128 bytes, a verified header's size), not a hint
  // from a header that may be damaged: a block of another length never verifies.
  bool Certain = false;
};

// Reads the block at `location` in one pass forward: finds its copies, reads the frames
// of each, aligns them, combines them bit by bit and judges the result.
BlockResult ReadBlock(const PulseTrain& train, const BlockLocation& location, ExpectedLength length);

}  // namespace tapirex::recovery
