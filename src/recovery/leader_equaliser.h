#pragma once

#include <optional>
#include <span>
#include <vector>

#include "tape/block_pulses.h"
#include "tape/family.h"

namespace tapirex::recovery {

// What a recording holds before a block's data, as the machine wrote it: a run of leader
// shorts, found where `LeaderStarts` says (samples, ascending, one per pulse), then the
// pulses of `Mark`, at the leader's speed.
struct KnownPulses {
  std::vector<double> LeaderStarts;
  std::vector<tape::PulseKind> Mark;
  // Where the recording's own edges put the pulses of `Mark` (samples), as many or none.
  std::vector<double> MarkStarts;
  tape::FamilyTiming Nominal;
  bool HighFirst = true;  // each pulse's first half is the high one
};

// A filter that undoes what the channel did to the block's pulses (a phase turned, the
// treble lost): y[n] = sum over j of Taps[j] * x[n + (j - Centre) * Stride].
struct Equaliser {
  std::vector<double> Taps;
  int Centre = 0;
  int Stride = 1;
  // Where the mark's first pulse and the pulse after it begin in the equalised signal, and
  // the leader's short period there (samples) with how fast it changes (of its logarithm,
  // per sample): the known pulses' timing, fitted to the leader.
  double MarkStart = 0;
  double DataStart = 0;
  double ShortPeriod = 0;
  double Slope = 0;
  // What is left of the written signal's power over the known pulses, as a share of it: by
  // the filter, and by the best plain gain and delay (the recording as it stands).
  double Misfit = 0;
  double PlainMisfit = 0;
  // Whether that best plain gain is negative: the recording, as it stands, is more like the
  // other polarity's pulses.
  bool PlainTurned = false;
  // How far the recording's edges put the mark's long pulses from the leader's clock (the
  // median, in short periods): a channel that turned the phase or took the treble moves the
  // crossings of long pulses otherwise than those of short ones. Zero without MarkStarts.
  double LongSkew = 0;
};

// The filter that makes `samples` over the known pulses most like the square wave the
// machine wrote (least squares, the noise in `samples` included, so that it boosts no band
// the noise drowns); nothing when the leader is too short to fit or the fit is singular.
std::optional<Equaliser> EstimateEqualiser(std::span<const float> samples, const KnownPulses& known,
                                           int sampleRate);

// `samples` through `equaliser`, as long as they are (zeros beyond their ends).
std::vector<float> Equalise(std::span<const float> samples, const Equaliser& equaliser);

}  // namespace tapirex::recovery
