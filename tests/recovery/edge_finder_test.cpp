// Edges of pulses at any resolution and level, and what noise at an edge or inside a
// half-pulse does to them: it must neither split a pulse nor merge two.

#include "recovery/edge_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tapirex::recovery {
namespace {

constexpr int kRate = 44100;
// MZ-700 half-pulses in samples at 44100/s: a short one (240 + 264 us) and a long one.
constexpr int kShortHigh = 11, kShortLow = 12, kLongHigh = 20, kLongLow = 22;

constexpr int kLeaderPulses = 40;
constexpr int kLeaderSamples = kLeaderPulses * (kShortHigh + kShortLow);

// Square pulses after a little silence: a leader of shorts, then `count` alternating
// short and long; `level` is the peak.
std::vector<float> Pulses(int count, float level) {
  std::vector<float> signal(200, 0.0f);
  for (int p = 0; p < kLeaderPulses; ++p) {
    signal.insert(signal.end(), kShortHigh, level);
    signal.insert(signal.end(), kShortLow, -level);
  }
  for (int p = 0; p < count; ++p) {
    const bool isLong = p % 2 == 1;
    signal.insert(signal.end(), isLong ? kLongHigh : kShortHigh, level);
    signal.insert(signal.end(), isLong ? kLongLow : kShortLow, -level);
  }
  signal.insert(signal.end(), 200, 0.0f);
  return signal;
}

// Index of the first pulse after the leader among the rising-edge pulses: the short one
// before the first long one. The silence around the pulses may leave a pulse or two of its
// own as the baseline settles.
std::size_t RunStart(const EdgeTimes& edges) {
  for (std::size_t k = 1; k + 1 < edges.Rising.size(); ++k)
    if (edges.Rising[k + 1] - edges.Rising[k] > 35) return k - 1;
  return edges.Rising.size();
}

void ExpectAlternatingPeriods(const EdgeTimes& edges, int pulses) {
  const std::size_t first = RunStart(edges);
  ASSERT_GE(edges.Rising.size(), first + static_cast<std::size_t>(pulses));
  for (std::size_t k = 0; k + 1 < static_cast<std::size_t>(pulses); ++k)
    EXPECT_NEAR(edges.Rising[first + k + 1] - edges.Rising[first + k],
                k % 2 == 0 ? kShortHigh + kShortLow : kLongHigh + kLongLow, 1.5)
        << "pulse " << k;
}

struct LevelCase {
  std::string Name;
  float Level;
  int Bits;  // quantised to this many bits; 0 for none
};

class EdgeLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(EdgeLevelTest, FindsEveryPulseAtAnyLevelAndResolution) {
  std::vector<float> signal = Pulses(60, GetParam().Level);
  if (GetParam().Bits > 0) {
    const float steps = std::ldexp(1.0f, GetParam().Bits - 1);
    for (float& v : signal) v = std::round(v * steps) / steps;
  }
  const EdgeTimes edges = FindEdges(signal, kRate);
  ExpectAlternatingPeriods(edges, 60);
  ASSERT_EQ(edges.RisingConfidence.size(), edges.Rising.size());
  ASSERT_EQ(edges.FallingConfidence.size(), edges.Falling.size());
  const std::size_t first = RunStart(edges);
  for (std::size_t k = first; k + 1 < first + 60; ++k)
    EXPECT_GT(edges.RisingConfidence[k], 0.6f) << "pulse " << k;
}

INSTANTIATE_TEST_SUITE_P(Levels, EdgeLevelTest,
                         ::testing::Values(LevelCase{"FullScale", 1.0f, 0}, LevelCase{"Half16Bit", 0.5f, 16},
                                           // 0.1% of full scale: 33 steps of 16 bits, none of 8.
                                           LevelCase{"Thousandth16Bit", 0.001f, 16},
                                           LevelCase{"Thousandth24Bit", 0.001f, 24}),
                         [](const auto& info) { return info.param.Name; });

// Pulse 20 of 60 with one kind of noise in it. A spike against the level inside a half-pulse
// crosses the centre twice; ringing at an edge crosses it three times.
struct NoiseCase {
  std::string Name;
  int Offset;                 // samples from the start of pulse 20
  std::vector<float> Values;  // written over the pulse there
  bool InsideHalf;            // true: the pulse is less sure than the clean ones
};

class EdgeNoiseTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(EdgeNoiseTest, NeitherSplitsNorMergesPulses) {
  std::vector<float> signal = Pulses(60, 0.5f);
  // Pulse 20 is short and begins after 10 pairs of a short and a long pulse.
  const int start = 200 + kLeaderSamples + 10 * (kShortHigh + kShortLow + kLongHigh + kLongLow);
  for (std::size_t i = 0; i < GetParam().Values.size(); ++i)
    signal[static_cast<std::size_t>(start + GetParam().Offset) + i] = GetParam().Values[i];
  const EdgeTimes edges = FindEdges(signal, kRate);
  ExpectAlternatingPeriods(edges, 60);
  // The damaged pulse, or the one before it, is the least sure of all.
  if (!GetParam().InsideHalf) return;
  const std::size_t first = RunStart(edges);
  const float* confidence = edges.RisingConfidence.data() + first;
  const float damaged = std::min(confidence[19], confidence[20]);
  for (std::size_t k = 0; k + 1 < 60; ++k) {
    if (k == 19 || k == 20) continue;
    EXPECT_LT(damaged, confidence[k]) << "pulse " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Noise, EdgeNoiseTest,
    ::testing::Values(NoiseCase{"SpikeInHighHalf", 5, {-0.4f}, true},
                      NoiseCase{"SpikeInLowHalf", 16, {0.45f}, true},
                      NoiseCase{"WideSpikeInHighHalf", 4, {-0.2f, -0.3f}, true},
                      NoiseCase{"RingingAtFallingEdge", 10, {-0.05f, 0.05f, -0.5f}, false},
                      NoiseCase{"RingingAtRisingEdge", -1, {0.05f, -0.05f, 0.5f}, false}),
    [](const auto& info) { return info.param.Name; });

TEST(EdgeFinderTest, EightBitSamplesGiveTheSameEdgesAsTheirFloats) {
  const std::vector<float> signal = Pulses(40, 0.5f);
  std::vector<std::uint8_t> bytes;
  std::vector<float> fromBytes;
  for (const float v : signal) {
    bytes.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 128)));
    fromBytes.push_back((static_cast<float>(bytes.back()) - 128) / 128);
  }
  const EdgeTimes fromEightBit = FindEdges(bytes, kRate);
  const EdgeTimes fromFloat = FindEdges(fromBytes, kRate);
  ASSERT_EQ(fromEightBit.Rising.size(), fromFloat.Rising.size());
  for (std::size_t k = 0; k < fromFloat.Rising.size(); ++k)
    EXPECT_NEAR(fromEightBit.Rising[k], fromFloat.Rising[k], 1e-6);
  ExpectAlternatingPeriods(fromEightBit, 40);
}

TEST(EdgeFinderTest, SilenceAndNonsenseGiveNoPulses) {
  EXPECT_TRUE(FindEdges(std::vector<float>(10000, 0.0f), kRate).Rising.empty());
  EXPECT_TRUE(FindEdges(std::vector<float>{}, kRate).Rising.empty());
  EXPECT_TRUE(FindEdges(std::vector<float>(1000, 0.25f), kRate).Rising.empty());
  // Not numbers at all count as the centre.
  std::vector<float> broken = Pulses(20, 0.5f);
  broken[300] = std::nanf("");
  broken[301] = INFINITY;
  ExpectAlternatingPeriods(FindEdges(broken, kRate), 20);
}

}  // namespace
}  // namespace tapirex::recovery
