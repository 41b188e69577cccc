#pragma once

#include <cstddef>

#include "recovery/pulse_train.h"
#include "recovery/recovery_rules.h"
#include "recovery/speed_tracker.h"

namespace tapirex::recovery {

// Runs of pulses as a leader, a tape mark and the gap between copies make them: what every
// stage from finding blocks to reading frames asks of a pulse train.

// Whether `period` agrees with `reference` as a leader's pulses agree with each other.
bool AgreesWith(double period, double reference);

// The short period followed along the pulses of a leader and a mark, with the tape's speed.
struct RunReference {
  double Period = 0;
  SpeedTracker Speed{Rules().Blocks.LeaderTrackingWeight, Rules().Blocks.LeaderSlopeWeight};

  // Learns from a pulse of `period` samples that should have lasted `shorts` short
  // periods, and moves on past it.
  void Learn(double period, double shorts = 1) {
    Period *= Speed.Learn(period / (shorts * Period), period);
    Period *= Speed.Pass(period);
  }
  // Moves on past a pulse that tells nothing of the speed.
  void Pass(double period) { Period *= Speed.Pass(period); }
};

// The tape mark at `k`, followed with the speed from `shorts` (the leader's short period
// as it stands at `k`) on: its run of long pulses, then its run of short ones, and the
// periods as they stand where it ends.
struct MarkRun {
  std::size_t Longs = 0;
  std::size_t Shorts = 0;
  BlockTiming Timing;
};
MarkRun FollowMark(const PulseTrain& train, std::size_t k, RunReference shorts);

// True when a tape mark (a long run, then a short run) begins at `k`.
bool MarkBeginsAt(const PulseTrain& train, std::size_t k, const BlockTiming& timing);

// Length of the run of pulses shorter than `boundary` (and not absurdly short) from `k`.
std::size_t CountShortRun(const PulseTrain& train, std::size_t k, const BlockTiming& timing);

// The most pulses in a row, within the run of short pulses from pulse `k` (as
// CountShortRun counts it), that agree with each other as a leader's do. A gap the tape
// writes after a copy is steady; noise where the signal dropped out makes runs of pulses
// no longer than shorts too, but of scattered lengths.
std::size_t CountSteadyShorts(const PulseTrain& train, std::size_t k, const BlockTiming& timing);

}  // namespace tapirex::recovery
