#include "recovery/shape_reading.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recovery/edge_finder.h"
#include "recovery/pulse_detector.h"
#include "recovery/recovery_rules.h"
#include "recovery/sequence_detector.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Leader pulses read before the mark: enough for the detector to lock on (it needs 48
// alike) and to learn the speed, far fewer than a whole leader.
constexpr std::size_t kLeaderPulsesRead = 256;
// Samples conditioned beyond the stretch on either side, so that the conditioning's
// windows (about 2 ms) have settled where the stretch begins and ends.
constexpr double kMarginSeconds = 0.01;
// The copies of a block of certain length, with the gap between them, end within this
// share beyond the time they take when every bit is a 1: speed errors and flutter stay far
// within it. The last block of a recording is searched to its end, which may be long.
constexpr double kCopiesTimeSlack = 1.3;
// How near (in short periods) a decided pulse must begin to where an edge began the same
// place of the block.
constexpr double kSamePlaceShorts = 0.3;

// The decided pulse that begins nearest `position`, when it lies within `reach`.
std::optional<std::size_t> PulseAt(const std::vector<double>& starts, double position, double reach) {
  if (starts.empty()) return std::nullopt;
  auto after = std::lower_bound(starts.begin(), starts.end(), position);
  auto best = after;
  if (after == starts.end() || (after != starts.begin() && position - *(after - 1) < *after - position))
    best = after - 1;
  if (std::abs(*best - position) > reach) return std::nullopt;
  return static_cast<std::size_t>(best - starts.begin());
}

}  // namespace

ShapeReading::ShapeReading(std::span<const float> samples, int sampleRate, bool highFirst)
    : samples_(samples), sampleRate_(sampleRate), highFirst_(highFirst) {}

ShapeReading::ShapeReading(std::span<const std::uint8_t> samples, int sampleRate, bool highFirst)
    : samples_(samples), sampleRate_(sampleRate), highFirst_(highFirst) {}

std::optional<BlockResult> ShapeReading::Read(const PulseTrain& edgeTrain, const BlockLocation& location,
                                              ExpectedLength length) const {
  const std::size_t count = edgeTrain.Count();
  if (location.MarkStart >= count) return std::nullopt;
  const std::size_t from =
      location.MarkStart - std::min(location.MarkStart - location.LeaderStart, kLeaderPulsesRead);
  const std::size_t to = std::min(location.SearchEnd, count);
  const double margin = kMarginSeconds * sampleRate_;
  const std::size_t total = std::visit([](auto samples) { return samples.size(); }, samples_);
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(edgeTrain.Start(from) - margin)));
  double end = edgeTrain.Start(to) + margin;
  if (length.Bytes && length.Certain) {
    const double framePulses = static_cast<double>((*length.Bytes + kChecksumBytes) * kBitsPerFrame);
    const double copiesSamples =
        2 * framePulses * location.Timing.Long +
        (Rules().Copies.CopyGapMaxShorts + 2 * kBitsPerFrame) * location.Timing.Short;
    end = std::min(end, edgeTrain.Start(location.DataStart) + kCopiesTimeSlack * copiesSamples + margin);
  }
  const auto last = std::min(total, static_cast<std::size_t>(std::max(0.0, std::ceil(end))));
  if (last <= first) return std::nullopt;

  // In one piece: blocks are read again side by side already, each on a thread of its own.
  std::vector<float> level;
  const EdgeTimes edges = std::visit(
      [&](auto samples) {
        return FindEdgesInPieces(samples.subspan(first, last - first), sampleRate_, last - first, {}, &level);
      },
      samples_);
  const DecidedPulses pulses = DecidePulses(highFirst_ ? edges.Rising : edges.Falling,
                                            highFirst_ ? edges.RisingConfidence : edges.FallingConfidence,
                                            level, highFirst_, sampleRate_);
  std::optional<BlockResult> result =
      ReadDecided(pulses, static_cast<double>(first), edgeTrain, location, length, true);
  if (result && result->Verified()) return result;
  // Where the shapes saw damage (a click they can tell from noise by its steepness), the
  // likeliest sequence may be one the damage made: its pulses there are weak.
  std::vector<SampleSpan> damage;
  for (std::size_t k = 0; k + 1 < pulses.Starts.size(); ++k)
    if (pulses.Unlike[k] != 0) damage.push_back({pulses.Starts[k], pulses.Starts[k + 1]});
  BlockLocation steady = location;
  steady.Timing = SteadyTiming(location.Timing);
  steady.MeanTiming = steady.Timing;
  std::optional<BlockResult> fromSequence =
      ReadDecided(DecideSequence(level, highFirst_, steady.Timing, damage), static_cast<double>(first),
                  edgeTrain, steady, length, false);
  // A repair trusts every bit it does not flip; a likeliest sequence may hold a sure wrong
  // one that damage made, which a flip elsewhere would then balance.
  if (fromSequence && fromSequence->Verified() && fromSequence->Status != BlockStatus::Repaired)
    return fromSequence;
  return result;
}

std::optional<BlockResult> ShapeReading::ReadDecided(DecidedPulses pulses, double offset,
                                                     const PulseTrain& edgeTrain,
                                                     const BlockLocation& location, ExpectedLength length,
                                                     bool unlikeRefuses) const {
  const std::size_t to = std::min(location.SearchEnd, edgeTrain.Count());
  for (double& start : pulses.Starts) start += offset;
  const PulseTrain train = pulses.Train();

  // The block where the edges found it: its mark and data begin with the same pulses.
  const double reach = kSamePlaceShorts * location.Timing.Short;
  const auto markStart = PulseAt(pulses.Starts, edgeTrain.Start(location.MarkStart), reach);
  const auto dataStart = PulseAt(pulses.Starts, edgeTrain.Start(location.DataStart), reach);
  if (!markStart || !dataStart || *dataStart <= *markStart || *markStart >= train.Count())
    return std::nullopt;
  const auto searchEnd = std::lower_bound(pulses.Starts.begin(), pulses.Starts.end(), edgeTrain.Start(to));
  const std::size_t searchEndIndex = static_cast<std::size_t>(searchEnd - pulses.Starts.begin());
  BlockLocation shaped = location;
  shaped.LeaderStart = 0;
  shaped.MarkStart = *markStart;
  shaped.DataStart = *dataStart;
  shaped.SearchEnd = std::min(train.Count(), searchEndIndex);
  BlockResult result = ReadBlock(train, shaped, length);
  // Damage the shapes show among the frames read (a click, a burst, a silence) is where
  // they can be wrong surely: the edges' reading stands there.
  const auto within = [](double position, const std::optional<SampleSpan>& span) {
    return span && position >= span->Start && position < span->End;
  };
  if (unlikeRefuses)
    for (std::size_t k = *markStart; k < train.Count(); ++k)
      if (pulses.Unlike[k] != 0 && (within(pulses.Starts[k], result.Place.FirstCopy) ||
                                    within(pulses.Starts[k], result.Place.SecondCopy)))
        return std::nullopt;
  // The leader lies where the edges found it; only its last stretch was read again.
  result.StartPosition = edgeTrain.Start(location.LeaderStart);
  result.Place.Leader.Start = result.StartPosition;
  return result;
}

}  // namespace tapirex::recovery
