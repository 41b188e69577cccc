// Pulses decided from their shapes: through noise and flutter each pulse keeps its place
// (none split, none merged), doubt shows as a small margin, and nothing is reckoned through
// silence.

#include "recovery/pulse_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "recovery/edge_finder.h"
#include "tape_channel.h"

namespace tapirex::recovery {
namespace {

using testing::Channel;
using testing::SharpTape;

// One block of `bytes` pseudo-random bytes, one copy.
SharpTape OneBlock(std::size_t bytes) {
  SharpTape tape;
  tape.Block(testing::PseudoRandomBytes(bytes, 99), false, 1);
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

// A pulse unlike the tape's (here a silence in the data) is marked, and handed on weak,
// since no decision there can be vouched for; noise alone marks nothing, since each mark
// costs the reading of its block.
struct UnlikeCase {
  std::string Name;
  double SnrDb;
  std::size_t SilentSamples;  // set to the centre inside the data; 0 for none
};

class UnlikePulseTest : public ::testing::TestWithParam<UnlikeCase> {};

TEST_P(UnlikePulseTest, MarksASilenceButNotNoise) {
  const SharpTape tape = OneBlock(200);
  Channel channel;
  channel.SnrDb = GetParam().SnrDb;
  std::vector<float> samples = Play(tape, channel);
  const auto at = static_cast<std::size_t>(1.0 * channel.Rate);
  for (std::size_t i = at; i < at + GetParam().SilentSamples; ++i) samples[i] = 0;
  const DecidedPulses pulses = Decide(samples, channel.Rate).Pulses;
  ASSERT_EQ(pulses.Unlike.size(), pulses.Periods.size());
  std::vector<std::size_t> unlike;
  // Within the block: its leader begins after 50 ms, its 200 bytes end before 1.5 s.
  for (std::size_t k = 0; k < pulses.Periods.size(); ++k)
    if (pulses.Unlike[k] != 0 && pulses.Starts[k] > 0.1 * channel.Rate &&
        pulses.Starts[k] < 1.5 * channel.Rate)
      unlike.push_back(k);
  if (GetParam().SilentSamples == 0) {
    EXPECT_TRUE(unlike.empty()) << unlike.size() << " pulses, the first at " << pulses.Starts[unlike.front()];
    return;
  }
  ASSERT_FALSE(unlike.empty());
  for (const std::size_t k : unlike) {
    EXPECT_GT(pulses.Starts[k], static_cast<double>(at) - 958e-6 * channel.Rate) << "pulse " << k;
    EXPECT_LT(pulses.Starts[k], static_cast<double>(at + GetParam().SilentSamples)) << "pulse " << k;
    EXPECT_LE(pulses.Confidence[k], 0.45f) << "pulse " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnlikePulseTest,
                         ::testing::Values(UnlikeCase{"SilenceOfThreeShortPulses", 40, 66},
                                           UnlikeCase{"SilenceOfThreeShortPulsesAt20dB", 20, 66},
                                           UnlikeCase{"NoiseAloneAt10dB", 10, 0},
                                           UnlikeCase{"NoiseAloneAt8dB", 8, 0}),
                         [](const auto& info) { return info.param.Name; });

// A long pulse whose samples stick at the tape's peak across where its halves meet fits
// neither template: it is marked and handed on as weak as a repair's candidate, not merely
// in doubt, however its shape leaned.
TEST(PulseDetector, AMalformedPulseIsARepairsCandidate) {
  for (const std::size_t stuckSamples : {16u, 20u}) {
    const SharpTape tape = OneBlock(200);
    Channel channel;
    channel.SnrDb = 40;
    std::vector<float> samples = Play(tape, channel);
    const auto at = static_cast<std::size_t>(1.0 * channel.Rate);
    const float peak = *std::max_element(samples.begin(), samples.end());
    for (std::size_t i = at + 10; i < at + 10 + stuckSamples; ++i) samples[i] = peak;
    const DecidedPulses pulses = Decide(samples, channel.Rate).Pulses;
    int marked = 0;
    for (std::size_t k = 0; k < pulses.Periods.size(); ++k) {
      if (pulses.Unlike[k] == 0 || pulses.Starts[k] < 0.1 * channel.Rate ||
          pulses.Starts[k] > 1.5 * channel.Rate)
        continue;
      ++marked;
      EXPECT_LE(pulses.Confidence[k], 0.2f) << stuckSamples << " samples, pulse " << k;
    }
    EXPECT_GT(marked, 0) << stuckSamples << " samples";
  }
}

// A recording whose level rises fivefold within a leader's first pulses (the recorder's
// level still settling): until the pulses followed have taught their level, a louder pulse
// is no burst. Only the pulse the level steps in, which fits neither template, is marked.
TEST(PulseDetector, ALevelRisingOverTheFirstPulsesMarksNoneAfterIt) {
  for (const double quietPulses : {4.0, 8.0, 10.0, 12.0, 14.0}) {
    const SharpTape tape = OneBlock(50);
    Channel channel;
    channel.SnrDb = 40;
    std::vector<float> samples = Play(tape, channel);
    // The leader begins after 50 ms.
    const auto step = static_cast<double>((0.05 + quietPulses * 504e-6) * channel.Rate);
    for (std::size_t i = 0; i < static_cast<std::size_t>(step); ++i) samples[i] *= 0.2f;
    const DecidedPulses pulses = Decide(samples, channel.Rate).Pulses;
    for (std::size_t k = 0; k < pulses.Periods.size(); ++k) {
      if (pulses.Unlike[k] == 0) continue;
      EXPECT_LT(pulses.Starts[k], step) << quietPulses << " quiet pulses, pulse " << k;
    }
  }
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

}  // namespace
}  // namespace tapirex::recovery
