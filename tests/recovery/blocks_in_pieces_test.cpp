// Blocks searched for in pieces side by side are the blocks of one search, wherever the
// pieces begin: in a leader, in a mark, in the data or between blocks, on either polarity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "fixture_tape.h"
#include "impaired_recording.h"
#include "recovery/block_finder.h"
#include "recovery/edge_finder.h"

namespace tapirex::recovery {
namespace {

constexpr std::size_t kOnePiece = std::size_t{1} << 40;
// Pieces about as long as a mark, far shorter than a leader, and about as long as a leader.
const std::vector<std::size_t> kPiecePulses{61, 997, 12289};

struct Recording {
  std::vector<std::uint8_t> Samples;
  int Rate = 0;
};

// The castool recording of a small program with a little noise, laid end to end for two
// minutes, as the scan's benchmark lays it for ten.
Recording Repeated() {
  int sourceRate = 0;
  const std::vector<double> source =
      testing::ReadEncoderOutput(TAPIREX_RECOVERY_FIXTURES_DIR "/hello_castool_4400.wav", sourceRate);
  testing::Impairment spoil;
  spoil.Rate = 44100;
  spoil.Noise = 0.05;
  const std::vector<std::uint8_t> once = testing::ToUnsigned8(testing::Impair(source, sourceRate, spoil));
  Recording recording{{}, spoil.Rate};
  const std::size_t target = std::size_t{2} * 60 * static_cast<std::size_t>(spoil.Rate);
  while (!once.empty() && recording.Samples.size() < target)
    recording.Samples.insert(recording.Samples.end(), once.begin(), once.end());
  return recording;
}

Recording Fixture(const std::string& name) {
  testing::LoadedTape tape = testing::LoadFixtureTape({name, {}});
  return {std::move(tape.Samples), tape.Rate};
}

void ExpectSameTiming(const BlockTiming& inPieces, const BlockTiming& atOnce) {
  EXPECT_EQ(inPieces.Short, atOnce.Short);
  EXPECT_EQ(inPieces.Long, atOnce.Long);
  EXPECT_EQ(inPieces.Slope, atOnce.Slope);
}

void ExpectSameBlocks(const std::vector<BlockLocation>& inPieces, const std::vector<BlockLocation>& atOnce) {
  ASSERT_EQ(inPieces.size(), atOnce.size());
  for (std::size_t b = 0; b < atOnce.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    EXPECT_EQ(inPieces[b].Kind, atOnce[b].Kind);
    EXPECT_EQ(inPieces[b].Family, atOnce[b].Family);
    EXPECT_EQ(inPieces[b].LeaderStart, atOnce[b].LeaderStart);
    EXPECT_EQ(inPieces[b].MarkStart, atOnce[b].MarkStart);
    EXPECT_EQ(inPieces[b].DataStart, atOnce[b].DataStart);
    EXPECT_EQ(inPieces[b].SearchEnd, atOnce[b].SearchEnd);
    EXPECT_EQ(inPieces[b].LeaderPulses, atOnce[b].LeaderPulses);
    EXPECT_EQ(inPieces[b].MarkLongs, atOnce[b].MarkLongs);
    EXPECT_EQ(inPieces[b].MarkShorts, atOnce[b].MarkShorts);
    ExpectSameTiming(inPieces[b].Timing, atOnce[b].Timing);
    ExpectSameTiming(inPieces[b].MeanTiming, atOnce[b].MeanTiming);
  }
}

// Where the pieces of `piecePulses` begin among the blocks: inside a leader, a mark, the data.
struct Boundaries {
  bool InLeader = false;
  bool InMark = false;
  bool InData = false;
};

void Note(Boundaries& seen, const std::vector<BlockLocation>& blocks, std::size_t piecePulses) {
  for (const BlockLocation& block : blocks) {
    const std::size_t firstAfter = (block.LeaderStart / piecePulses + 1) * piecePulses;
    for (std::size_t start = firstAfter; start < block.SearchEnd; start += piecePulses) {
      seen.InLeader = seen.InLeader || start < block.MarkStart;
      seen.InMark = seen.InMark || (start > block.MarkStart && start < block.DataStart);
      seen.InData = seen.InData || start > block.DataStart;
    }
  }
}

struct MaterialCase {
  std::string Name;
  Recording (*Make)();
};

class BlocksInPiecesTest : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(BlocksInPiecesTest, GiveTheBlocksOfOneSearch) {
  const Recording recording = GetParam().Make();
  ASSERT_FALSE(recording.Samples.empty());
  const EdgeTimes edges = FindEdges(std::span<const std::uint8_t>(recording.Samples), recording.Rate);
  Boundaries seen;
  for (const auto* polarity : {&edges.Rising, &edges.Falling}) {
    SCOPED_TRACE(polarity == &edges.Rising ? "rising" : "falling");
    const PulseTrain train(*polarity);
    const std::vector<BlockLocation> atOnce = FindBlocksInPieces(train, recording.Rate, kOnePiece);
    ASSERT_GE(atOnce.size(), 2u);
    {
      SCOPED_TRACE("as FindBlocks cuts them");
      ExpectSameBlocks(FindBlocks(train, recording.Rate), atOnce);
    }
    for (const std::size_t piecePulses : kPiecePulses) {
      SCOPED_TRACE("pieces of " + std::to_string(piecePulses));
      ExpectSameBlocks(FindBlocksInPieces(train, recording.Rate, piecePulses), atOnce);
      Note(seen, atOnce, piecePulses);
    }
  }
  EXPECT_TRUE(seen.InLeader);
  EXPECT_TRUE(seen.InMark);
  EXPECT_TRUE(seen.InData);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, BlocksInPiecesTest,
    ::testing::Values(MaterialCase{"TwoMinutesEndToEnd", Repeated},
                      MaterialCase{"TwoPrograms", [] { return Fixture("two_programs.wav"); }},
                      MaterialCase{"Mz2000", [] { return Fixture("thirdparty/sd_bas_mz2000.wav"); }},
                      MaterialCase{"ConvClean", [] { return Fixture("mzf2wav/conv_clean_44k_s16.wav"); }},
                      MaterialCase{"FastClean", [] { return Fixture("mzf2wav/fast_clean_22k_u8.wav"); }},
                      MaterialCase{"ConvNoisy", [] { return Fixture("mzf2wav/conv_noisy_snr11.wav"); }},
                      MaterialCase{"ConvDropout", [] { return Fixture("mzf2wav/conv_dropout_copy1.wav"); }},
                      MaterialCase{"VeryNoisy", [] { return Fixture("hello_very_noisy.wav"); }}),
    [](const auto& info) { return info.param.Name; });

// Pulses of 44.1 kHz at random, in runs much like a tape's but shorter and more often
// broken: leaders just long enough or not quite, with glitches a search that enters late
// does not look past, marks of any length, data and silences. Walks that enter such runs at
// different pulses often find different blocks, or none, before they meet.
std::vector<double> RandomTapeEdges(std::size_t pulses, unsigned seed) {
  constexpr double kShort = 22.2;
  constexpr double kLong = 42.2;
  std::mt19937 random(seed);
  const auto between = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto jittered = [&random](double period) {
    return period * std::uniform_real_distribution<double>(0.97, 1.03)(random);
  };
  std::vector<double> periods;
  const auto run = [&](double period, int count) {
    for (int i = 0; i < count; ++i) periods.push_back(jittered(period));
  };
  while (periods.size() < pulses) {
    switch (between(0, 5)) {
      case 0:  // a leader, broken after a few pulses or not
        run(kShort, between(1, 40));
        run(between(0, 1) == 0 ? kShort * 0.5 : kShort * 1.6, between(0, 3));
        run(kShort, between(60, 260));
        break;
      case 1:  // a mark
        run(kLong, between(4, 45));
        run(kShort, between(4, 45));
        break;
      case 2:  // data
        for (int i = between(10, 300); i > 0; --i)
          periods.push_back(jittered(between(0, 2) == 0 ? kLong : kShort));
        break;
      case 3:  // data of mostly zero bits, which a search that entered a mark's shorts follows on
        for (int frame = between(1, 30); frame > 0; --frame) {
          periods.push_back(jittered(kLong));
          for (int bit = 0; bit < 8; ++bit) periods.push_back(jittered(between(0, 15) == 0 ? kLong : kShort));
        }
        break;
      case 4:  // a silence
        periods.push_back(between(0, 1) == 0 ? 5000.0 : 2.0);
        break;
      default:  // a mark right after a leader
        run(kShort, between(90, 200));
        run(kLong, between(8, 45));
        run(kShort, between(10, 45));
        break;
    }
  }
  std::vector<double> edges{0};
  for (const double period : periods) edges.push_back(edges.back() + period);
  return edges;
}

TEST(FindBlocksInPiecesTest, RandomPulsesInTinyPiecesGiveTheBlocksOfOneSearch) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<double> edges = RandomTapeEdges(40000, seed);
    const PulseTrain train(edges);
    const std::vector<BlockLocation> atOnce = FindBlocksInPieces(train, 44100, kOnePiece);
    ASSERT_GE(atOnce.size(), 20u);
    for (const std::size_t piecePulses : std::vector<std::size_t>{
             1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, std::numeric_limits<std::size_t>::max()}) {
      SCOPED_TRACE("pieces of " + std::to_string(piecePulses));
      ExpectSameBlocks(FindBlocksInPieces(train, 44100, piecePulses), atOnce);
    }
  }
}

TEST(FindBlocksInPiecesTest, TooFewPulsesGiveNoBlocksInAnyPieces) {
  const std::vector<std::vector<double>> edgeLists{{}, {0}, {0, 20}, {0, 20, 40}};
  for (const std::vector<double>& edges : edgeLists)
    for (const std::size_t piecePulses : {std::size_t{0}, std::size_t{1}, kOnePiece})
      EXPECT_TRUE(FindBlocksInPieces(PulseTrain(edges), 44100, piecePulses).empty());
}

}  // namespace
}  // namespace tapirex::recovery
