/*
 * Decides one block's pulses again from a conditioned piece of signal and finds the block among
 * them. The edge train supplies the block's place: StretchOf turns it into a sample range,
 * KnownLeadIn into a reference for the equaliser, and DecideBlockPulses runs the shape or sequence
 * decider, then matches the edges' mark and data to the new pulses. The signal's samples and the
 * recording's are different scales, so decided positions are converted before they meet the edge
 * train.
 */
#include "recovery/pulse_reading.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recovery/pulse_detector.h"
#include "recovery/recovery_rules.h"
#include "recovery/sequence_detector.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// The decided pulse that begins nearest `position`, when it lies within `reach`.
std::optional<std::size_t> PulseAt(const std::vector<double>& starts, double position, double reach) {
  if (starts.empty()) return std::nullopt;
  auto after = std::lower_bound(starts.begin(), starts.end(), position);
  auto best = after;
  // `starts` must ascend for the binary search. The nearest start is the first at or after
  // `position` or the one before it: between 100 and 200, position 140 gives 100, while 150 gives
  // 200 because the comparison is strict.
  if (after == starts.end() || (after != starts.begin() && position - *(after - 1) < *after - position))
    best = after - 1;
  if (std::abs(*best - position) > reach) return std::nullopt;
  return static_cast<std::size_t>(best - starts.begin());
}

// The block at `location` in `edgeTrain` among `pulses` (at the recording's positions).
// With `fitted`, where an equalised stretch puts its mark and data.
std::optional<BlockLocation> LocateBlock(const DecidedPulses& pulses, const PulseTrain& edgeTrain,
                                         const BlockLocation& location,
                                         const std::optional<FittedPlace>& fitted) {
  const std::size_t to = std::min(location.SearchEnd, edgeTrain.Count());
  const std::size_t count = pulses.Train().Count();
  const double reach = Rules().Program.SamePlaceShorts * location.Timing.Short;
  const auto markStart =
      PulseAt(pulses.Starts, fitted ? fitted->MarkStart : edgeTrain.Start(location.MarkStart), reach);
  const auto dataStart =
      PulseAt(pulses.Starts, fitted ? fitted->DataStart : edgeTrain.Start(location.DataStart), reach);
  // Starts has one entry more than there are pulses, so PulseAt can return `count`, the end of the
  // last pulse; a mark cannot begin there. Mark and data falling on the same pulse, or in reverse
  // order, also mean the block was not found again.
  if (!markStart || !dataStart || *dataStart <= *markStart || *markStart >= count) return std::nullopt;
  const auto searchEnd = std::lower_bound(pulses.Starts.begin(), pulses.Starts.end(), edgeTrain.Start(to));
  const std::size_t searchEndIndex = static_cast<std::size_t>(searchEnd - pulses.Starts.begin());
  BlockLocation shaped = location;
  // Indices of the edge train mean nothing among the decided pulses, which begin about where the
  // leader was cut, so the leader counts from the first of them.
  shaped.LeaderStart = 0;
  shaped.MarkStart = *markStart;
  shaped.DataStart = *dataStart;
  // The search gives Starts.size(), one past `count`, when every decided start lies before the end
  // position, hence the clamp.
  shaped.SearchEnd = std::min(count, searchEndIndex);
  return shaped;
}

}  // namespace

std::optional<SampleRange> StretchOf(const PulseTrain& edgeTrain, const BlockLocation& location,
                                     std::optional<std::size_t> certainBytes, int sampleRate,
                                     std::size_t totalSamples) {
  const std::size_t count = edgeTrain.Count();
  if (location.MarkStart >= count) return std::nullopt;
  // The subtraction is unsigned, so LeaderStart must not lie beyond MarkStart. A leader shorter
  // than LeaderPulsesRead is taken whole.
  const std::size_t from = location.MarkStart - std::min(location.MarkStart - location.LeaderStart,
                                                         Rules().Program.LeaderPulsesRead);
  const std::size_t to = std::min(location.SearchEnd, count);
  const double margin = Rules().Program.MarginSeconds * sampleRate;
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(edgeTrain.Start(from) - margin)));
  double end = edgeTrain.Start(to) + margin;
  if (certainBytes) {
    // An upper bound on the length: every pulse of both copies is counted as a long one, and the
    // widest gap between them is added. It can only bring `end` nearer, never push it past the
    // search end.
    const double framePulses = static_cast<double>((*certainBytes + kChecksumBytes) * kBitsPerFrame);
    const double copiesSamples =
        2 * framePulses * location.Timing.Long +
        (Rules().Copies.CopyGapMaxShorts + 2 * kBitsPerFrame) * location.Timing.Short;
    end = std::min(
        end, edgeTrain.Start(location.DataStart) + Rules().Program.CopiesTimeSlack * copiesSamples + margin);
  }
  const auto last = std::min(totalSamples, static_cast<std::size_t>(std::max(0.0, std::ceil(end))));
  if (last <= first) return std::nullopt;
  return SampleRange{first, last};
}

KnownPulses KnownLeadIn(const PulseTrain& edgeTrain, const BlockLocation& location, std::size_t first,
                        bool highFirst) {
  KnownPulses known;
  const std::size_t from = location.MarkStart - std::min(location.MarkStart - location.LeaderStart,
                                                         Rules().Program.LeaderPulsesRead);
  for (std::size_t k = from; k < location.MarkStart && k < edgeTrain.Count(); ++k)
    known.LeaderStarts.push_back(edgeTrain.Start(k) - static_cast<double>(first));
  known.Mark.assign(static_cast<std::size_t>(location.MarkLongs), tape::PulseKind::Long);
  known.Mark.insert(known.Mark.end(), static_cast<std::size_t>(location.MarkShorts), tape::PulseKind::Short);
  // Both families begin the data with a long: a lone one after the mark, or the first start bit.
  known.Mark.push_back(tape::PulseKind::Long);
  // Runs through DataStart itself, so that the long pulse appended to Mark has its start here too,
  // unless the train ends first.
  for (std::size_t k = location.MarkStart; k <= location.DataStart && k < edgeTrain.Count(); ++k)
    known.MarkStarts.push_back(edgeTrain.Start(k) - static_cast<double>(first));
  known.Nominal = tape::TimingOf(location.Family);
  known.HighFirst = highFirst;
  return known;
}

bool BlockPulses::UnlikeWithin(const SampleSpan& span) const {
  if (!Location) return false;
  // A pulse counts by where it starts, with the span's end excluded; one that begins earlier and
  // reaches into the span does not.
  for (std::size_t k = Location->MarkStart; k < Pulses.Train().Count(); ++k)
    if (Pulses.Unlike[k] != 0 && Pulses.Starts[k] >= span.Start && Pulses.Starts[k] < span.End) return true;
  return false;
}

BlockPulses DecideBlockPulses(PulseReading reading, const StretchSignal& signal, const PulseTrain& edgeTrain,
                              const BlockLocation& location, bool highFirst, int sampleRate,
                              std::span<const SampleSpan> damage) {
  BlockPulses decided;
  decided.Reading = reading;
  BlockLocation where = location;
  const double step = signal.Step;
  if (signal.Fitted) {
    where.Timing = signal.Fitted->Timing;
    where.MeanTiming = SteadyTiming(where.Timing);
  }
  if (DeciderOf(reading) == PulseReading::Sequence) {
    // The likeliest sequence's periods are on one clock: the timing without its slope.
    where.Timing = SteadyTiming(location.Timing);
    where.MeanTiming = where.Timing;
    // The signal holds one sample for each `step` of the recording, so periods shrink alike: a
    // short of 40 samples is 20 at step 2.
    const BlockTiming atSignal{where.Timing.Short / step, where.Timing.Long / step, 0};
    decided.Pulses = DecideSequence(signal.Level, highFirst, atSignal, damage);
  } else {
    decided.Pulses = DecidePulses(signal.Edges, signal.EdgeConfidence, signal.Level, highFirst,
                                  signal.Rate > 0 ? signal.Rate : sampleRate);
    const DecidedPulses& pulses = decided.Pulses;
    // Must run before the starts are converted below, since Damage is kept in the signal's
    // samples. Each span reaches to the next pulse's start.
    for (std::size_t k = 0; k + 1 < pulses.Starts.size(); ++k)
      if (pulses.Unlike[k] != 0) decided.Damage.push_back({pulses.Starts[k], pulses.Starts[k + 1]});
  }
  // Starts are positions and need the stretch's offset, periods are lengths and need only the
  // scale: with First 1000 and step 2, a start at 50 becomes 1100 and a period of 20 becomes 40.
  // LocateBlock relies on this, as it compares them with the edge train.
  for (double& start : decided.Pulses.Starts) start = static_cast<double>(signal.First) + start * step;
  for (double& period : decided.Pulses.Periods) period *= step;
  decided.Location = LocateBlock(decided.Pulses, edgeTrain, where, signal.Fitted);
  return decided;
}

}  // namespace tapirex::recovery
