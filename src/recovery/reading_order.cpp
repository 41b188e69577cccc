#include "recovery/reading_order.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "recovery/edge_finder.h"
#include "recovery/pulse_reading.h"

namespace tapirex::recovery {
namespace {

bool Overlap(const SampleSpan& a, const SampleSpan& b) { return a.Start < b.End && b.Start < a.End; }

// The block's stretch conditioned on its own, in one piece: blocks are read side by side
// already, each on a thread of its own.
StretchSignal ConditionStretch(const RecordingSamples& samples, int sampleRate, bool highFirst,
                               const SampleRange& range) {
  StretchSignal signal;
  signal.First = range.First;
  const std::size_t length = range.Last - range.First;
  EdgeTimes edges = std::visit(
      [&](auto all) {
        return FindEdgesInPieces(all.subspan(range.First, length), sampleRate, length, {}, &signal.Level);
      },
      samples);
  signal.Edges = std::move(highFirst ? edges.Rising : edges.Falling);
  signal.EdgeConfidence = std::move(highFirst ? edges.RisingConfidence : edges.FallingConfidence);
  return signal;
}

// Whether `read` stands as the reading of its block.
bool Stands(const BlockPulses& pulses, const BlockResult& read) {
  if (!read.Verified()) return false;
  switch (pulses.Reading) {
    case PulseReading::Edges: return true;
    // Damage the shapes show among the frames read (a click, a burst, a silence) is where
    // they can be wrong surely: the edges' reading stands there.
    case PulseReading::Shapes:
      return !pulses.UnlikeWithin(read.Place.FirstCopy) &&
             !(read.Place.SecondCopy && pulses.UnlikeWithin(*read.Place.SecondCopy));
    // A repair trusts every bit it does not flip; a likeliest sequence may hold a sure wrong
    // one that damage made, which a flip elsewhere would then balance.
    case PulseReading::Sequence: return read.Status != BlockStatus::Repaired;
  }
  return false;
}

}  // namespace

BlockResult ReadBlockInTurn(const RecordingSamples& samples, int sampleRate, const PulseTrain& train,
                            bool highFirst, const BlockLocation& location, ExpectedLength length,
                            std::span<const PulseReading> readings,
                            std::span<const SampleSpan> servedElsewhere) {
  std::optional<BlockResult> fromEdges;
  std::optional<StretchSignal> signal;
  std::vector<SampleSpan> damage;
  for (const PulseReading reading : readings) {
    if (reading == PulseReading::Edges) {
      fromEdges = ReadBlock(train, location, length);
      if (fromEdges->Verified() ||
          std::any_of(servedElsewhere.begin(), servedElsewhere.end(),
                      [&](const SampleSpan& span) { return Overlap(span, fromEdges->Place.FirstCopy); }))
        return std::move(*fromEdges);
      continue;
    }
    if (!signal) {
      const std::size_t total = std::visit([](auto all) { return all.size(); }, samples);
      const auto range =
          StretchOf(train, location, length.Certain ? length.Bytes : std::nullopt, sampleRate, total);
      if (!range) break;
      signal = ConditionStretch(samples, sampleRate, highFirst, *range);
    }
    BlockPulses pulses = DecideBlockPulses(reading, *signal, train, location, highFirst, sampleRate, damage);
    damage.insert(damage.end(), pulses.Damage.begin(), pulses.Damage.end());
    if (!pulses.Location) continue;
    BlockResult read = ReadBlock(pulses.Train(), *pulses.Location, length);
    if (!Stands(pulses, read)) continue;
    // The leader lies where the edges found it; only its last stretch was read again.
    read.StartPosition = train.Start(location.LeaderStart);
    read.Place.Leader.Start = read.StartPosition;
    read.Reading = reading;
    return read;
  }
  return fromEdges ? std::move(*fromEdges) : ReadBlock(train, location, length);
}

}  // namespace tapirex::recovery
