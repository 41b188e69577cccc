#include "recovery/reading_order.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "recovery/edge_finder.h"
#include "recovery/leader_equaliser.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_program.h"
#include "recovery/tape_timing.h"
#include "recovery/working_rate.h"

namespace tapirex::recovery {
namespace {

std::atomic<std::uint64_t> readingsMade{0};

// The block's stretch conditioned on its own, in one piece (blocks are read side by side
// already, each on a thread of its own), at the working rate.
StretchSignal ConditionStretch(const RecordingSamples& samples, int sampleRate, bool highFirst,
                               const SampleRange& range) {
  StretchSignal signal;
  signal.First = range.First;
  signal.Step = WorkingStep(sampleRate);
  signal.Rate = static_cast<int>(std::lround(static_cast<double>(sampleRate) / signal.Step));
  const std::size_t length = range.Last - range.First;
  EdgeTimes edges = std::visit(
      [&](auto all) {
        const auto stretch = all.subspan(range.First, length);
        if (signal.Step == 1) return FindEdgesInPieces(stretch, sampleRate, length, {}, &signal.Level);
        const std::vector<float> slower = Decimate(stretch, signal.Step);
        return FindEdgesInPieces(std::span<const float>(slower), signal.Rate, slower.size(), {},
                                 &signal.Level);
      },
      samples);
  signal.Edges = std::move(highFirst ? edges.Rising : edges.Falling);
  signal.EdgeConfidence = std::move(highFirst ? edges.RisingConfidence : edges.FallingConfidence);
  return signal;
}

// The block's stretch `range` through the equaliser fitted to its leader and mark,
// conditioned on its own; nothing when no equaliser fits or the channel needs none.
std::optional<StretchSignal> EqualiseStretch(const RecordingSamples& samples, int sampleRate, bool highFirst,
                                             const SampleRange& range, const PulseTrain& train,
                                             const BlockLocation& location) {
  std::vector<float> raw(range.Last - range.First);
  std::visit(
      [&](auto all) {
        for (std::size_t n = range.First; n < range.Last; ++n)
          raw[n - range.First] = static_cast<float>(all[n]);
      },
      samples);
  const KnownPulses known = KnownLeadIn(train, location, range.First, highFirst);
  const std::optional<Equaliser> equaliser = EstimateEqualiser(raw, known, sampleRate);
  // A filter may turn the recording over, which reads the other polarity's pulses as this
  // one's: that polarity reads them as they stand.
  if (!equaliser || equaliser->PlainTurned) return std::nullopt;
  // A channel that keeps the long pulses' crossings on the leader's clock, and whose pulses
  // the filter makes little more like the written ones than the best plain gain does, needs
  // no equaliser: it would only read again, at a cost, what the readings before read.
  const RecoveryRules::EqualiserRules& rules = Rules().Equaliser;
  if (std::abs(equaliser->LongSkew) < rules.LeastLongSkew &&
      equaliser->Misfit > rules.MostMisfitShare * equaliser->PlainMisfit)
    return std::nullopt;
  const std::vector<float> equalised = Equalise(raw, *equaliser);
  StretchSignal signal =
      ConditionStretch(std::span<const float>(equalised), sampleRate, highFirst, {0, equalised.size()});
  signal.First = range.First;
  const auto first = static_cast<double>(range.First);
  const double longRatio = known.Nominal.Long.PeriodMicros() / known.Nominal.Short.PeriodMicros();
  signal.Fitted = FittedPlace{
      equaliser->MarkStart + first,
      equaliser->DataStart + first,
      {equaliser->ShortPeriod, equaliser->ShortPeriod * longRatio, equaliser->Slope},
  };
  return signal;
}

// Whether `read` stands as the reading of its block, from `pulses` (nothing: the edges').
bool Stands(const BlockPulses* pulses, const BlockResult& read, bool header) {
  if (!read.Verified() || (header && !PlausibleHeader(read.Data))) return false;
  if (pulses == nullptr) return true;
  switch (DeciderOf(pulses->Reading)) {
    case PulseReading::Edges: return true;
    // Damage the shapes show among the frames read (a click, a burst, a silence) is where
    // they can be wrong surely: the edges' reading stands there.
    case PulseReading::Shapes:
      return !pulses->UnlikeWithin(read.Place.FirstCopy) &&
             !(read.Place.SecondCopy && pulses->UnlikeWithin(*read.Place.SecondCopy));
    // A repair trusts every bit it does not flip; a likeliest sequence may hold a sure wrong
    // one that damage made, which a flip elsewhere would then balance.
    case PulseReading::Sequence: return read.Status != BlockStatus::Repaired;
    case PulseReading::EqualisedShapes:
    case PulseReading::EqualisedSequence: break;
  }
  return false;
}

// How many bytes of a block that does not verify are not in doubt, checksum included: of
// its polarities' readings the one that reads most of it is kept.
std::size_t ReadWell(const BlockResult& read) {
  const std::size_t bytes = read.Data.size() + kChecksumBytes;
  return bytes - std::min(bytes, read.DamagedOffsets.size());
}

}  // namespace

std::vector<BlockReading> ReadingsOf(const TapeBlock& block, std::span<const PulseReading> order) {
  std::vector<std::size_t> polarities{block.First};
  if (const auto other = block.Other()) polarities.push_back(*other);
  std::vector<BlockReading> readings;
  if (order.empty()) return readings;
  for (const std::size_t polarity : polarities) readings.push_back({polarity, order.front()});
  for (const std::size_t polarity : polarities)
    for (const PulseReading pulses : order.subspan(1)) readings.push_back({polarity, pulses});
  return readings;
}

BlockResult ReadBlockInTurn(const RecordingSamples& samples, int sampleRate,
                            const std::array<PulseTrain, 2>& trains, const TapeBlock& block,
                            ExpectedLength length, std::span<const BlockReading> readings) {
  const bool header = block.Location().Kind == BlockKind::Header;
  std::optional<BlockResult> first;
  // Per polarity: its stretch, its signal once conditioned (as recorded and equalised), and
  // the damage the readings of each saw (the equaliser moves the pulses).
  std::array<std::optional<SampleRange>, 2> ranges;
  std::array<std::optional<StretchSignal>, 2> signals;
  std::array<std::optional<StretchSignal>, 2> equalised;
  std::array<bool, 2> equaliserTried{false, false};
  std::array<std::vector<SampleSpan>, 2> damage;
  std::array<std::vector<SampleSpan>, 2> equalisedDamage;
  bool stretchLost[2] = {false, false};
  // The stretch of `polarity` conditioned, once; false when it lies outside the recording.
  const auto conditioned = [&](std::size_t polarity) {
    if (signals[polarity]) return true;
    if (stretchLost[polarity]) return false;
    const PulseTrain& train = trains[polarity];
    const std::size_t total = std::visit([](auto all) { return all.size(); }, samples);
    ranges[polarity] = StretchOf(train, *block.Found[polarity], length.Certain ? length.Bytes : std::nullopt,
                                 sampleRate, total);
    if (!ranges[polarity]) {
      stretchLost[polarity] = true;
      return false;
    }
    signals[polarity] = ConditionStretch(samples, sampleRate, polarity == kRising, *ranges[polarity]);
    return true;
  };
  // The stretch of `polarity` through its equaliser, once; false where the channel needs none.
  const auto equalisedOnce = [&](std::size_t polarity) {
    if (!equaliserTried[polarity] && conditioned(polarity)) {
      equaliserTried[polarity] = true;
      equalised[polarity] = EqualiseStretch(samples, sampleRate, polarity == kRising, *ranges[polarity],
                                            trains[polarity], *block.Found[polarity]);
    }
    return equalised[polarity].has_value();
  };
  // A repair of a reading of the recording as it stands, where the channel moved the pulses
  // (the equaliser would correct them), may flip the wrong bits: it waits for a later reading
  // that verifies without one, and stands only when none does.
  std::optional<BlockResult> repaired;
  for (const BlockReading& reading : readings) {
    const std::size_t polarity = reading.Polarity;
    if (!block.Found[polarity] || stretchLost[polarity]) continue;
    const PulseTrain& train = trains[polarity];
    const BlockLocation& location = *block.Found[polarity];
    const bool highFirst = polarity == kRising;
    std::optional<BlockPulses> pulses;
    if (reading.Pulses != PulseReading::Edges) {
      if (!conditioned(polarity)) continue;
      const bool throughEqualiser = Equalised(reading.Pulses);
      if (throughEqualiser && !equalisedOnce(polarity)) continue;
      std::vector<SampleSpan>& seen = throughEqualiser ? equalisedDamage[polarity] : damage[polarity];
      pulses = DecideBlockPulses(reading.Pulses, throughEqualiser ? *equalised[polarity] : *signals[polarity],
                                 train, location, highFirst, sampleRate, seen);
      seen.insert(seen.end(), pulses->Damage.begin(), pulses->Damage.end());
      if (!pulses->Location) continue;
    }
    ++readingsMade;
    BlockResult read =
        pulses ? ReadBlock(pulses->Train(), *pulses->Location, length) : ReadBlock(train, location, length);
    read.Inverted = polarity == kFalling;
    read.Reading = reading.Pulses;
    if (pulses) {
      // The leader lies where the edges found it; only its last stretch was read again.
      read.StartPosition = train.Start(location.LeaderStart);
      read.Place.Leader.Start = read.StartPosition;
    }
    if (Stands(pulses ? &*pulses : nullptr, read, header)) {
      if (read.Status != BlockStatus::Repaired) return read;
      if (repaired) continue;
      if (Equalised(reading.Pulses) || !equalisedOnce(polarity)) return read;
      repaired = std::move(read);
      continue;
    }
    if (!pulses && (!first || ReadWell(read) > ReadWell(*first))) first = std::move(read);
  }
  if (repaired) return std::move(*repaired);
  if (first) return std::move(*first);
  ++readingsMade;
  BlockResult read = ReadBlock(trains[block.First], block.Location(), length);
  read.Inverted = block.First == kFalling;
  return read;
}

std::uint64_t BlockReadingsMade() { return readingsMade.load(); }

}  // namespace tapirex::recovery
