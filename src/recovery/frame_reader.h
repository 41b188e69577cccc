#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recovery/pulse_train.h"

namespace tapirex::recovery {

// Bytes read from a run of frames (a long start pulse, then 8 bits most significant
// first), with how sure each decision was. A margin is 0 at the boundary and 1 at the
// nominal period, negative for a start pulse that was short.
struct FrameReading {
  std::vector<std::uint8_t> Bytes;
  std::vector<float> BitMargins;      // 8 per byte, most significant first, all >= 0
  std::vector<float> StartMargins;    // one per byte, signed: below 0 the start bit failed
  std::vector<double> BytePositions;  // sample position of each frame's start pulse
  std::vector<bool> Slipped;          // per byte: perhaps read out of step (margins 0)
  std::size_t End = 0;                // first pulse after the last frame read
  bool StoppedAtBadStart = false;
  int Resynchronisations = 0;  // times the frames were found out of step and re-aligned

  // The least certain of a byte's nine decisions.
  float ByteMargin(std::size_t byte) const;
};

// Reads up to `maxFrames` frames from pulse `start`, following the tape's speed from
// `timing` on. A short start pulse after the first frame may mean an edge was lost or
// added; when the frames a pulse or two away are clearly in step, the reading moves there
// and the byte read across the slip gets no margin, so another copy is preferred for it. With
// `stopAtBadStart` a short start pulse ends the reading before that frame (the block is over); without it the
// frame is read anyway, so that the bytes keep their places for a comparison with another copy.
FrameReading ReadFrames(const PulseTrain& train, std::size_t start, PulseTiming timing, std::size_t maxFrames,
                        bool stopAtBadStart);

}  // namespace tapirex::recovery
