#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// One frame (a long start pulse, then 8 bits most significant first) as read from one
// copy, with how sure each decision was. A margin is 0 at the boundary between short and
// long and 1 at the nominal period; above 0 the pulse was long (a 1), below 0 short.
struct Frame {
  std::uint8_t Value = 0;
  float Start = 0;              // below 0 the start pulse was short
  std::array<float, 8> Bits{};  // 0 for bits read where the frames may have been out of step
  double Position = 0;          // sample position of the start pulse
  std::size_t Pulse = 0;        // index of the start pulse
  int Segment = 0;              // frames of one segment follow each other without a gap
  bool Slipped = false;         // read just before the frames were found out of step

  // The least certain of the frame's nine decisions, 0 or more.
  float Margin() const;
};

// The frames of one copy of a block. A dropout or a burst of garbage loses the framing;
// the reading then finds it again further on and goes on in a new segment, whose place in
// the block is unknown: how many frames the damage took is not known from time alone
// (a frame of 0x00 is half as long as one of 0xFF).
struct CopyFrames {
  std::vector<Frame> Frames;
  std::size_t End = 0;     // first pulse after the last frame read
  bool EndsAtGap = false;  // the reading ended where the block does: a run of short pulses
  int Segments = 0;
  // Where the framing was found again when the frames from there ran on past the block's
  // length without its end: the next copy's frames, whose beginning the same damage took.
  // The copy ends where its framing was lost.
  std::optional<std::size_t> NextCopyStart;
};

// Reads frames from pulse `start` up to pulse `end`, following the tape's speed from
// `timing` on, until the block ends (a run of short pulses no data holds), `blockFrames`
// are read in step from the start (one more in all once the framing was lost and found
// again: the frames after that are placed by their end), or the framing is lost and not
// found again before `end`. With `lengthKnown` the block's end takes a longer run of short
// pulses: before the frames it should have, misjudged pulses (under wow) may look short. A short start pulse
// may mean an edge was lost or added: when the frames a pulse or two away are clearly in
// step the reading moves there, and the frames just before get no margin (Slipped); when
// the frames are out of step with no such neighbour, the framing is lost. The
// first copy may run into the second (see NextCopyStart); a second copy whose beginning
// was lost is read from inside it: its frames are a segment found after damage from the
// first.
enum class CopyRole { First, Second, SecondBeginningLost };
CopyFrames ReadCopyFrames(const PulseTrain& train, std::size_t start, std::size_t end, BlockTiming timing,
                          std::size_t blockFrames, bool lengthKnown, CopyRole role);

// The first pulse from `from` on, before `end`, where frames follow in step as firmly as
// where a copy's reading finds its framing again after damage; nothing when a gap after
// a copy (a steady run of short pulses) comes first.
std::optional<std::size_t> FindFraming(const PulseTrain& train, std::size_t from, std::size_t end,
                                       BlockTiming timing);

// How many of the (at most `frames`) frames from pulse `start` begin with a long pulse, one
// after another; the first may begin with a short one when `firstMayBeShort`. Out of step,
// about every other frame fails: this tells where a copy's frames begin.
std::size_t CountFramesInStep(const PulseTrain& train, std::size_t start, std::size_t end, BlockTiming timing,
                              std::size_t frames, bool firstMayBeShort);

}  // namespace tapirex::recovery
