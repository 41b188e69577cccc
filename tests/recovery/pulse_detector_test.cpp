// Pulses decided from their shapes: through noise and flutter each pulse keeps its place
// (none split, none merged), doubt shows as a small margin, nothing is reckoned through
// silence, and where two pulses may have traded lengths their frames are read out of step.

#include "recovery/pulse_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recovery/edge_finder.h"
#include "recovery/frame_reader.h"
#include "recovery/scan.h"
#include "tape_channel.h"

namespace tapirex::recovery {
namespace {

using testing::Channel;
using testing::HeaderBytes;
using testing::SharpTape;

// One block of `bytes` pseudo-random bytes, one copy.
SharpTape OneBlock(std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  std::uint32_t state = 99;
  for (std::uint8_t& b : data) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  SharpTape tape;
  tape.Block(data, false, 1);
  return tape;
}

struct Decided {
  std::vector<float> Level;
  EdgeTimes Edges;
  DecidedPulses Pulses;
};

Decided Decide(const std::vector<float>& samples, int rate) {
  Decided decided;
  decided.Edges = FindEdges(samples, rate, {}, &decided.Level);
  decided.Pulses =
      DecidePulses(decided.Edges.Rising, decided.Edges.RisingConfidence, decided.Level, true, rate);
  return decided;
}

// Whether each pulse is long, by the boundary halfway between the train's two kinds.
std::vector<bool> Kinds(const DecidedPulses& pulses, double boundary) {
  std::vector<bool> kinds;
  for (const double period : pulses.Periods) kinds.push_back(period > boundary);
  return kinds;
}

// Pulses of `spoilt` whose kind differs from the pulse that begins at the same place in
// `clean`, and pulses of `clean` that `spoilt` has none for (a slip makes many of both).
// Only pulses from `from` to `to` count: the noise before and after the block has pulses of
// its own.
int Differences(const DecidedPulses& clean, const DecidedPulses& spoilt, double boundary, double tolerance,
                double from, double to) {
  const std::vector<bool> cleanKinds = Kinds(clean, boundary);
  const std::vector<bool> spoiltKinds = Kinds(spoilt, boundary);
  int differences = 0;
  std::size_t j = 0;
  for (std::size_t k = 0; k < cleanKinds.size(); ++k) {
    if (clean.Starts[k] < from || clean.Starts[k] > to) continue;
    while (j < spoiltKinds.size() && spoilt.Starts[j] < clean.Starts[k] - tolerance) ++j;
    if (j == spoiltKinds.size() || std::abs(spoilt.Starts[j] - clean.Starts[k]) > tolerance ||
        spoiltKinds[j] != cleanKinds[k])
      ++differences;
  }
  return differences;
}

struct ChannelCase {
  std::string Name;
  double SnrDb;
  double FlutterDepth;
  int MostDifferences;
};

class PulseDecisionTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(PulseDecisionTest, EveryPulseKeepsItsPlaceAndKind) {
  const SharpTape tape = OneBlock(400);
  Channel clean;
  clean.FlutterDepth = GetParam().FlutterDepth;
  clean.SnrDb = 60;
  Channel spoilt = clean;
  spoilt.SnrDb = GetParam().SnrDb;
  const Decided reference = Decide(Play(tape, clean), clean.Rate);
  const Decided decided = Decide(Play(tape, spoilt), spoilt.Rate);
  // 3600 data pulses and the leader's 1000 and more.
  ASSERT_GT(reference.Pulses.Periods.size(), 4600u);
  const double shortPeriod = 504e-6 * clean.Rate;
  const double boundary = 1.45 * shortPeriod;
  // The leader begins after 50 ms; the 400 bytes end after about 3.2 s.
  EXPECT_LE(Differences(reference.Pulses, decided.Pulses, boundary, 0.3 * shortPeriod, 0.2 * clean.Rate,
                        3.0 * clean.Rate),
            GetParam().MostDifferences);
}

INSTANTIATE_TEST_SUITE_P(Channels, PulseDecisionTest,
                         ::testing::Values(ChannelCase{"NoiseAt9dB", 9, 0, 1},
                                           // Flutter at the limit the periods are followed to.
                                           ChannelCase{"Flutter30PercentAt8Hz", 30, 0.3, 0},
                                           ChannelCase{"NoiseAt10dBWithFlutter20Percent", 10, 0.2, 1}),
                         [](const auto& info) { return info.param.Name; });

TEST(PulseDetector, DoubtShowsAsASmallMargin) {
  const SharpTape tape = OneBlock(200);
  Channel channel;
  channel.SnrDb = 6;
  const Decided decided = Decide(Play(tape, channel), channel.Rate);
  const DecidedPulses& pulses = decided.Pulses;
  ASSERT_FALSE(pulses.Periods.empty());
  ASSERT_EQ(pulses.Starts.size(), pulses.Periods.size() + 1);
  const PulseTrain train = pulses.Train();
  const double shortPeriod = 504e-6 * channel.Rate;
  const double longPeriod = 958e-6 * channel.Rate;
  const double boundary = (shortPeriod + longPeriod) / 2;
  int doubtful = 0;
  // Within the block: its leader begins after 50 ms, its 200 bytes end before 1.5 s.
  for (std::size_t k = 0; k < train.Count(); ++k) {
    if (train.Start(k) < 0.1 * channel.Rate || train.Start(k) > 1.5 * channel.Rate) continue;
    if (train.Confidence(k) >= 0.2f) continue;
    ++doubtful;
    // A doubtful decision sits near the boundary, whichever side it took.
    EXPECT_LT(std::abs(train.Period(k) - boundary), 0.3 * (longPeriod - shortPeriod) / 2) << "pulse " << k;
  }
  EXPECT_GT(doubtful, 0);
}

TEST(PulseDetector, ReckonsNothingThroughSilence) {
  SharpTape tape;
  tape.Shorts(1000).Longs(20).Shorts(20).Longs(30).Silence(500000).Shorts(500);
  const Channel channel;  // no noise: the silence has no edges of its own
  const Decided decided = Decide(Play(tape, channel), channel.Rate);
  // No pulse begins well inside the half second of silence.
  const double silenceFrom = (0.05 + 1000 * 504e-6 + 20 * 958e-6 + 20 * 504e-6 + 30 * 958e-6) * channel.Rate;
  const double silenceTo = silenceFrom + 0.5 * channel.Rate;
  int inside = 0;
  for (std::size_t k = 0; k + 1 < decided.Pulses.Starts.size(); ++k) {
    const double start = decided.Pulses.Starts[k];
    if (start > silenceFrom + 0.01 * channel.Rate && start < silenceTo - 0.01 * channel.Rate) ++inside;
  }
  EXPECT_EQ(inside, 0);
  // The pulses after it are found again.
  EXPECT_GT(decided.Pulses.Starts.back(), silenceTo + 0.2 * channel.Rate);
}

TEST(PulseDetector, PassesEdgesThroughWhereNothingCanBeFollowed) {
  // Four samples a short pulse: too few for the templates; and noise without pulses.
  const SharpTape tape = OneBlock(50);
  Channel channel;
  channel.Rate = 8000;
  channel.SnrDb = 40;
  const Decided decided = Decide(Play(tape, channel), channel.Rate);
  const std::vector<double>& edges = decided.Edges.Rising;
  ASSERT_EQ(decided.Pulses.Periods.size() + 1, edges.size());
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    EXPECT_EQ(decided.Pulses.Starts[k], edges[k]);
    EXPECT_EQ(decided.Pulses.Periods[k], edges[k + 1] - edges[k]);
  }
  EXPECT_TRUE(DecidePulses({}, {}, {}, true, 44100).Periods.empty());
}

// A short pulse and the long one after it, their common edge moved so far that each is
// as long as the boundary between the kinds: read the other way round, the two bits keep
// the count of 1 bits, all the checksum knows.
constexpr std::size_t kTradedByte = 5;
std::vector<std::uint8_t> TradeBody() {
  std::vector<std::uint8_t> body(200);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 37 + 11);
  body[kTradedByte] = 0x4C;  // 0100 1100: its fourth and fifth bits are a 0, then a 1
  return body;
}
std::pair<double, bool> TradeLengthsInByte5(std::size_t bit, bool one) {
  const double shortPeriod = SharpTape::kShortHigh + SharpTape::kShortLow;
  const double longPeriod = SharpTape::kLongHigh + SharpTape::kLongLow;
  const double moved = (longPeriod - shortPeriod) / 2;
  if (bit == kTradedByte * 9 + 4) return {(shortPeriod + moved) / shortPeriod, one};
  if (bit == kTradedByte * 9 + 5) return {(longPeriod - moved) / longPeriod, one};
  return {1.0, one};
}
std::pair<double, bool> Whole(std::size_t, bool one) { return {1.0, one}; }

struct TradeCase {
  std::string Name;
  int Copies;
  bool Verified;  // from the other copy
};

class TradedLengthsTest : public ::testing::TestWithParam<TradeCase> {};

TEST_P(TradedLengthsTest, AreNeverVerifiedFromTheCopyThatHasThem) {
  const TradeCase& c = GetParam();
  const std::vector<std::uint8_t> body = TradeBody();
  SharpTape tape;
  tape.Block(HeaderBytes({'T', 'R', 'A', 'D', 'E'}, 200), true)
      .Block(body, false, c.Copies, TradeLengthsInByte5, Whole);
  constexpr int kRate = 44100;
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Body);
  EXPECT_EQ(program.Body->Verified(), c.Verified);
  if (program.Body->Verified()) {
    EXPECT_EQ(program.Body->Data, body);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TradedLengthsTest,
                         ::testing::Values(TradeCase{"OneCopy", 1, false},
                                           TradeCase{"SecondCopyWhole", 2, true}),
                         [](const auto& info) { return info.param.Name; });

TEST(PulseDetector, FlagsOnlyTheTradedPulses) {
  SharpTape tape;
  tape.Shorts(1000).Longs(20).Shorts(20).Longs(1).Frames(TradeBody(), TradeLengthsInByte5).Shorts(200);
  constexpr int kRate = 44100;
  std::vector<float> samples;
  for (const std::uint8_t sample : tape.Render(kRate)) samples.push_back((sample - 128) / 128.0f);
  const Decided decided = Decide(samples, kRate);
  const PulseTrain train = decided.Pulses.Train();
  // The traded pair lies in the sixth frame after the leader and the mark.
  const double shortSamples = (SharpTape::kShortHigh + SharpTape::kShortLow) * 1e-6 * kRate;
  const double longSamples = (SharpTape::kLongHigh + SharpTape::kLongLow) * 1e-6 * kRate;
  double position = 0.05 * kRate + (1020 * shortSamples + 21 * longSamples);
  std::vector<std::size_t> flagged;
  for (std::size_t k = 0; k < train.Count(); ++k)
    if (train.MayBeOutOfStep(k)) flagged.push_back(k);
  ASSERT_FALSE(flagged.empty());
  const std::vector<std::uint8_t> body = TradeBody();
  for (std::size_t b = 0; b < kTradedByte; ++b)
    for (int bit = 0; bit < 9; ++bit)
      position += bit == 0 || (body[b] >> (8 - bit) & 1) != 0 ? longSamples : shortSamples;
  for (const std::size_t k : flagged) {
    // Within a frame of the traded pair, and nowhere else.
    EXPECT_GT(train.Start(k), position - longSamples) << "pulse " << k;
    EXPECT_LT(train.Start(k), position + 9 * longSamples) << "pulse " << k;
  }
}

TEST(FrameReader, ReadsAFrameWithAPulseOutOfStepWithoutMargins) {
  // Three frames (0x55, 0xA5, 0x3C) at 22 and 42 samples, then the gap; the fourth bit of the
  // second frame may have traded length with a neighbour.
  const std::vector<std::uint8_t> bytes = {0x55, 0xA5, 0x3C};
  std::vector<double> starts = {0};
  std::vector<double> periods;
  for (const std::uint8_t byte : bytes)
    for (int bit = 0; bit < 9; ++bit) {
      periods.push_back(bit == 0 || (byte >> (8 - bit) & 1) != 0 ? 42 : 22);
      starts.push_back(starts.back() + periods.back());
    }
  for (int i = 0; i < 40; ++i) {
    periods.push_back(22);
    starts.push_back(starts.back() + 22);
  }
  const std::vector<float> confidence(periods.size(), 1.0f);
  std::vector<std::uint8_t> outOfStep(periods.size(), 0);
  outOfStep[9 + 4] = 1;
  const PulseTrain train(starts, periods, confidence, outOfStep);
  const CopyFrames copy =
      ReadCopyFrames(train, 0, train.Count(), {22, 42}, bytes.size(), true, CopyRole::First);
  ASSERT_EQ(copy.Frames.size(), bytes.size());
  for (std::size_t f = 0; f < bytes.size(); ++f) {
    EXPECT_EQ(copy.Frames[f].Value, bytes[f]) << "frame " << f;
    EXPECT_EQ(copy.Frames[f].Slipped, f == 1) << "frame " << f;
    EXPECT_EQ(copy.Frames[f].Margin() == 0.0f, f == 1) << "frame " << f;
  }
}

}  // namespace
}  // namespace tapirex::recovery
