// Pulses decided as the likeliest sequence: through noise and flutter each pulse keeps its
// place and kind, and where one does not (noise at the limit, a click), the decision is
// weak, never sure.

#include "recovery/sequence_detector.h"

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

// Below this a decision is weak: the frame reader's weak margin (0.35) of a sure one.
constexpr float kWeakConfidence = 0.28f;

SharpTape OneBlock(std::size_t bytes) {
  SharpTape tape;
  tape.Block(testing::PseudoRandomBytes(bytes, 7), false, 1);
  return tape;
}

BlockTiming NominalTiming(int rate) { return {504e-6 * rate, 958e-6 * rate, 0}; }

// The conditioned signal the edge finder leaves, which the sequence is decided on.
std::vector<float> LevelOf(const std::vector<float>& samples, int rate) {
  std::vector<float> level;
  FindEdges(samples, rate, {}, &level);
  return level;
}

DecidedPulses Decide(const std::vector<float>& samples, int rate) {
  return DecideSequence(LevelOf(samples, rate), true, NominalTiming(rate));
}

struct Comparison {
  int Differences = 0;      // pulses whose kind differs from the clean reading's, or missing
  int SureDifferences = 0;  // ... of them decided surely
};

// Each pulse of `clean` from `from` to `to` (samples) against the pulse of `spoilt` that
// begins at the same place.
Comparison Compare(const DecidedPulses& clean, const DecidedPulses& spoilt, double boundary, double tolerance,
                   double from, double to) {
  Comparison comparison;
  std::size_t j = 0;
  for (std::size_t k = 0; k < clean.Periods.size(); ++k) {
    if (clean.Starts[k] < from || clean.Starts[k] > to) continue;
    while (j < spoilt.Periods.size() && spoilt.Starts[j] < clean.Starts[k] - tolerance) ++j;
    const bool found = j < spoilt.Periods.size() && std::abs(spoilt.Starts[j] - clean.Starts[k]) <= tolerance;
    if (found && (spoilt.Periods[j] > boundary) == (clean.Periods[k] > boundary)) continue;
    ++comparison.Differences;
    // A pulse missing here was merged into or split from a neighbour: that one must be weak.
    const std::size_t near = found ? j : (j == 0 ? 0 : j - 1);
    if (near < spoilt.Confidence.size() && spoilt.Confidence[near] >= kWeakConfidence &&
        (j >= spoilt.Confidence.size() || spoilt.Confidence[j] >= kWeakConfidence))
      ++comparison.SureDifferences;
  }
  return comparison;
}

struct SequenceCase {
  std::string Name;
  double SnrDb;
  double FlutterDepth;
  std::size_t ClickSamples;  // samples turned over inside the data; 0 for none
  int MostDifferences;
};

class SequenceDecisionTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceDecisionTest, NoPulseIsSurelyWrong) {
  const SequenceCase& param = GetParam();
  const SharpTape tape = OneBlock(400);
  Channel clean;
  clean.FlutterDepth = param.FlutterDepth;
  clean.SnrDb = 60;
  Channel spoilt = clean;
  spoilt.SnrDb = param.SnrDb;
  std::vector<float> samples = Play(tape, spoilt);
  // A click over the second half of a pulse, a second into the block: the data.
  const auto at = static_cast<std::size_t>(1.0 * clean.Rate);
  for (std::size_t i = at; i < at + param.ClickSamples; ++i) samples[i] = -samples[i];
  const DecidedPulses reference = Decide(Play(tape, clean), clean.Rate);
  const DecidedPulses decided = Decide(samples, spoilt.Rate);
  ASSERT_GT(reference.Periods.size(), 4600u);
  ASSERT_EQ(decided.Starts.size(), decided.Periods.size() + 1);
  ASSERT_EQ(decided.Confidence.size(), decided.Periods.size());
  const double shortPeriod = 504e-6 * clean.Rate;
  const double boundary = 1.45 * shortPeriod;
  // The leader begins after 50 ms; the 400 bytes end after about 3.2 s.
  const Comparison comparison =
      Compare(reference, decided, boundary, 0.3 * shortPeriod, 0.2 * clean.Rate, 3.0 * clean.Rate);
  EXPECT_EQ(comparison.SureDifferences, 0);

  EXPECT_LE(comparison.Differences, param.MostDifferences);
}

INSTANTIATE_TEST_SUITE_P(Channels, SequenceDecisionTest,
                         ::testing::Values(SequenceCase{"NoiseAt7dB", 7, 0, 0, 1},
                                           SequenceCase{"NoiseAt5dB", 5, 0, 0, 12},
                                           SequenceCase{"Flutter20PercentAt8Hz", 30, 0.2, 0, 0},
                                           SequenceCase{"ClickOfFourSamples", 40, 0, 4, 2},
                                           SequenceCase{"ClickOfTwelveSamples", 40, 0, 12, 3},
                                           SequenceCase{"ClickOfTwelveSamplesAt12dB", 12, 0, 12, 3}),
                         [](const auto& info) { return info.param.Name; });

// The pulses of `pulses` that lie over `span`, in part at least.
std::vector<std::size_t> PulsesOver(const DecidedPulses& pulses, const SampleSpan& span) {
  std::vector<std::size_t> over;
  for (std::size_t k = 0; k < pulses.Periods.size(); ++k)
    if (pulses.Starts[k + 1] > span.Start && pulses.Starts[k] < span.End) over.push_back(k);
  return over;
}

TEST(SequenceDetector, MarksASilenceInTheDataAndLeavesItWeak) {
  const SharpTape tape = OneBlock(200);
  Channel channel;
  channel.SnrDb = 30;
  std::vector<float> samples = Play(tape, channel);
  const auto at = static_cast<std::size_t>(1.0 * channel.Rate);
  constexpr std::size_t kSilentSamples = 66;  // three short pulses
  for (std::size_t i = at; i < at + kSilentSamples; ++i) samples[i] = 0;
  const DecidedPulses pulses = Decide(samples, channel.Rate);
  ASSERT_EQ(pulses.Unlike.size(), pulses.Periods.size());
  int marked = 0;
  float least = 1;
  for (const std::size_t k :
       PulsesOver(pulses, {static_cast<double>(at), static_cast<double>(at + kSilentSamples)})) {
    marked += pulses.Unlike[k];
    least = std::min(least, pulses.Confidence[k]);
    EXPECT_LT(pulses.Confidence[k], kWeakConfidence) << "pulse " << k;
  }
  EXPECT_GT(marked, 0);
  // A silence decides nothing: marking a pulse weakens it, never makes one surer.
  EXPECT_LT(least, 0.2f);
}

// Damage another reading saw (the greedy shapes stumble over noise now and then) does not
// weaken pulses that fit as the tape's do: they would be weak alike in both copies.
TEST(SequenceDetector, LeavesCleanPulsesSureWhereOtherEvidenceSawDamage) {
  const SharpTape tape = OneBlock(200);
  Channel channel;
  channel.SnrDb = 30;
  const std::vector<float> level = LevelOf(Play(tape, channel), channel.Rate);
  const SampleSpan damage{1.0 * channel.Rate, 1.01 * channel.Rate};
  const DecidedPulses pulses = DecideSequence(level, true, NominalTiming(channel.Rate), {&damage, 1});
  const std::vector<std::size_t> over = PulsesOver(pulses, damage);
  EXPECT_GT(over.size(), 5u);
  for (const std::size_t k : over) {
    EXPECT_EQ(pulses.Unlike[k], 0) << "pulse " << k;
    EXPECT_GT(pulses.Confidence[k], kWeakConfidence) << "pulse " << k;
  }
}

// A recording runs on after the tape, often for longer than the last block lasts: the
// tape's level is still its own pulses', so that none of them seems a burst beside the hiss.
TEST(SequenceDetector, MeasuresTheTapeOnItsOwnPulsesThroughTheHissAfterIt) {
  SharpTape tape = OneBlock(200);
  const double tapeSeconds = testing::TapeSeconds(tape);
  tape.Silence(3 * tapeSeconds * 1e6);
  Channel channel;
  channel.SnrDb = 20;
  const DecidedPulses pulses = Decide(Play(tape, channel), channel.Rate);
  // The data, short of the tape's last pulses and the silence the block ends with.
  const SampleSpan data{0.1 * channel.Rate, (tapeSeconds - 0.2) * channel.Rate};
  const std::vector<std::size_t> over = PulsesOver(pulses, data);
  ASSERT_GT(over.size(), 1800u);
  int unsure = 0;
  for (const std::size_t k : over)
    if (pulses.Unlike[k] != 0 || pulses.Confidence[k] < kWeakConfidence) ++unsure;
  EXPECT_EQ(unsure, 0);
}

TEST(SequenceDetector, DecidesNothingWithoutPulsesToWeigh) {
  // Four samples to a short pulse: too few for the templates.
  const SharpTape tape = OneBlock(50);
  Channel channel;
  channel.Rate = 8000;
  const std::vector<float> level = LevelOf(Play(tape, channel), channel.Rate);
  EXPECT_TRUE(DecideSequence(level, true, NominalTiming(channel.Rate)).Periods.empty());
  EXPECT_TRUE(DecideSequence({}, true, NominalTiming(44100)).Periods.empty());
  EXPECT_TRUE(DecideSequence(level, true, {}).Periods.empty());
}

}  // namespace
}  // namespace tapirex::recovery
