// Leaders and tape marks under flutter: the mark is found, and the periods handed to the
// data are those of the tape where the data begins, not those the leader had a mark ago.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "recovery/block_finder.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

constexpr double kRate = 44100;
constexpr double kShort = kMz700ShortMicros * kRate / 1e6;
constexpr double kLong = kMz700LongMicros * kRate / 1e6;

// A leader, a header's mark and some data as half-pulses of a tape running at
// 1 + depth * sin(2 pi 8 Hz t + phase), and the edges either polarity sees: one pulse per
// pair of halves, taken from the first half of each pair or from the second.
struct FlutteredTape {
  std::vector<double> Edges;
  std::size_t DataStart = 0;  // pulse index of the first start pulse
  double Speed = 1;           // where it begins
};

FlutteredTape MakeTape(double depth, double phase, bool secondHalves) {
  std::vector<bool> longs(2000, false);
  longs.insert(longs.end(), 40, true);
  longs.insert(longs.end(), 40, false);
  const std::size_t dataStart = longs.size();
  for (int frame = 0; frame < 40; ++frame) {
    longs.push_back(true);
    for (int bit = 0; bit < 8; ++bit) longs.push_back((frame * 37 + bit * 11) % 3 == 0);
  }
  const auto speedAt = [&](double samples) {
    return 1 + depth * std::sin(2 * std::numbers::pi * 8 * samples / kRate + phase);
  };
  FlutteredTape tape;
  double t = 0;
  for (std::size_t k = 0; k < longs.size(); ++k) {
    for (int half = 0; half < 2; ++half) {
      if (half == (secondHalves ? 1 : 0)) tape.Edges.push_back(t);
      if (k == dataStart && half == 0) tape.Speed = speedAt(t);
      t += (longs[k] ? kLong : kShort) / 2 / speedAt(t);
    }
  }
  tape.DataStart = dataStart;
  return tape;
}

struct FlutterCase {
  std::string Name;
  double Depth;
  double Phase;  // radians
};

class BlockFinderFlutterTest : public ::testing::TestWithParam<FlutterCase> {};

TEST_P(BlockFinderFlutterTest, FindsTheMarkAndTheSpeedWhereTheDataBegins) {
  for (const bool secondHalves : {false, true}) {
    SCOPED_TRACE(secondHalves ? "pulses from the second halves" : "pulses from the first halves");
    const FlutteredTape tape = MakeTape(GetParam().Depth, GetParam().Phase, secondHalves);
    const PulseTrain train(tape.Edges);
    const std::vector<BlockLocation> blocks = FindBlocks(train, static_cast<int>(kRate));
    ASSERT_EQ(blocks.size(), 1u);
    const BlockLocation& block = blocks[0];
    EXPECT_EQ(block.Kind, BlockKind::Header);
    EXPECT_EQ(block.Family, tape::Family::Mz700);
    // Pulses of the second halves begin half a pulse later: the first start pulse may be
    // taken for the one that begins in its middle or for the one that ends there.
    EXPECT_GE(block.DataStart + 1, tape.DataStart);
    EXPECT_LE(block.DataStart, tape.DataStart);
    // Near enough for the bits' own tracking to take over; a reference that lags behind
    // the speed is a quarter or more off here.
    EXPECT_NEAR(block.Timing.Short / (kShort / tape.Speed), 1, 0.08);
    EXPECT_NEAR(block.Timing.Long / (kLong / tape.Speed), 1, 0.15);
    EXPECT_NEAR(block.MeanTiming.Short / kShort, 1, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Tapes, BlockFinderFlutterTest,
                         ::testing::Values(FlutterCase{"Steady", 0, 0},
                                           // The mark at several phases of the flutter:
                                           // speeding up, fastest, slowing down, slowest.
                                           FlutterCase{"Flutter30PercentRising", 0.3, 0},
                                           FlutterCase{"Flutter30PercentFastest", 0.3, 1.6},
                                           // The mark's shorts slowing down into data
                                           // that seems short against their start.
                                           FlutterCase{"Flutter30PercentSlowingDown", 0.3, 2.5},
                                           FlutterCase{"Flutter30PercentFalling", 0.3, 3.1},
                                           FlutterCase{"Flutter30PercentSlowest", 0.3, 4.7},
                                           FlutterCase{"Flutter35PercentSlowingDown", 0.35, 2.5}),
                         [](const auto& info) { return info.param.Name; });

// Noise that crosses the centre inside a pulse of the mark splits it in two: the mark is
// still found, and the data begins where it does.
struct SplitCase {
  std::string Name;
  std::size_t Pulse;  // index into the tape's pulses: 2000 to 2039 the mark's longs, then its shorts
  double At;          // where in the pulse, as a share of it
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.Name; }

class SplitMarkTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitMarkTest, FindsTheMarkAcrossASplitPulse) {
  const FlutteredTape tape = MakeTape(0, 0, false);
  std::vector<double> edges = tape.Edges;
  const std::size_t k = GetParam().Pulse;
  edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(k + 1),
               edges[k] + GetParam().At * (edges[k + 1] - edges[k]));
  const PulseTrain train(edges);
  const std::vector<BlockLocation> blocks = FindBlocks(train, static_cast<int>(kRate));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Kind, BlockKind::Header);
  EXPECT_EQ(blocks[0].DataStart, tape.DataStart + 1);
  // The split tells nothing of the periods: the data is read at the tape's own.
  EXPECT_NEAR(blocks[0].Timing.Short / kShort, 1, 0.05);
  EXPECT_NEAR(blocks[0].Timing.Long / kLong, 1, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Splits, SplitMarkTest,
                         ::testing::Values(
                             // A sliver cut off the end of a long: the rest still looks like one.
                             SplitCase{"LongEndCutOff", 2024, 0.8},
                             // The same among the first longs, which tell how long a long is.
                             SplitCase{"EarlyLongEndCutOff", 2004, 0.75},
                             // A long cut into two pieces either of which could be a short, with
                             // longs going on after them.
                             SplitCase{"LongCutInTheMiddle", 2010, 0.4},
                             SplitCase{"ShortCutNearItsStart", 2050, 0.1},
                             // Among the first shorts, which tell how long a long is against a short.
                             SplitCase{"FirstShortCutNearItsStart", 2040, 0.35}),
                         [](const auto& info) { return info.param.Name; });

// The periods of a steady tape, to spoil one by one.
std::vector<double> SteadyPeriods(const FlutteredTape& tape) {
  std::vector<double> periods;
  for (std::size_t k = 0; k + 1 < tape.Edges.size(); ++k)
    periods.push_back(tape.Edges[k + 1] - tape.Edges[k]);
  return periods;
}

// The blocks found on pulses of `periods`, each scaled by `scale`.
std::vector<BlockLocation> BlocksOf(const std::vector<double>& periods, double scale = 1) {
  std::vector<double> edges = {0};
  for (const double period : periods) edges.push_back(edges.back() + period * scale);
  return FindBlocks(PulseTrain(edges), static_cast<int>(kRate));
}

// Noise that moves an edge between two of the mark's longs makes one shorter and the next
// longer by as much. The end of a mark as noise at 6.5 dB left it (periods in samples, of
// longs of 42.2): moved edges, the short one first each time, and a split long. A reference
// that learnt from each pulse was pulled off far enough by them to end the mark early.
TEST(MarkWithMovedEdges, IsFoundWhole) {
  const FlutteredTape tape = MakeTape(0, 0, false);
  std::vector<double> periods = SteadyPeriods(tape);
  const std::vector<double> lastLongs = {45.2, 45.3, 39.3, 35.4, 47.7, 42.9, 34.8, 50.3, 28.3, 13.9, 40.4};
  periods.erase(periods.begin() + 2030, periods.begin() + 2040);
  periods.insert(periods.begin() + 2030, lastLongs.begin(), lastLongs.end());
  const std::vector<BlockLocation> blocks = BlocksOf(periods, kLong / 42.2);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].DataStart, tape.DataStart + 1);
}

// Noise crossed the level halfway through the mark's second long (as at 5.75 dB, where the
// pieces were 23 and 21 samples): two pieces as long as shorts, neither a sliver, among the
// longs that tell how long a long is. The longs go on after them, so they are one.
TEST(MarkWithALongSplitInHalves, IsFound) {
  const FlutteredTape tape = MakeTape(0, 0, false);
  std::vector<double> periods = SteadyPeriods(tape);
  const std::size_t secondLong = 2001;
  const double halves[] = {0.52 * periods[secondLong], 0.48 * periods[secondLong]};
  periods.erase(periods.begin() + secondLong);
  periods.insert(periods.begin() + secondLong, std::begin(halves), std::end(halves));
  const std::vector<BlockLocation> blocks = BlocksOf(periods);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Kind, BlockKind::Header);
  EXPECT_EQ(blocks[0].DataStart, tape.DataStart + 1);
}

// Two glitches close together break the leader (it looks past one at a time only), and the
// piece after them is too short for a leader of its own: the leader before the glitches is
// the block's all the same. Three pulses apart 60 before the mark; or four apart just
// before it (at 5 dB: 2.00 0.91 1.10 1.12 1.83 1.00), the last piece shorter than the
// leader looks past glitches in, but longer than a byte's run of shorts.
TEST(LeaderBrokenByTwoGlitches, IsFoundBeforeThem) {
  const FlutteredTape tape = MakeTape(0, 0, false);
  for (const auto& [first, second] : {std::pair{1940, 1943}, std::pair{1985, 1989}}) {
    SCOPED_TRACE(first);
    std::vector<double> periods = SteadyPeriods(tape);
    periods[static_cast<std::size_t>(first)] *= 1.35;
    periods[static_cast<std::size_t>(second)] *= 1.35;
    const std::vector<BlockLocation> blocks = BlocksOf(periods);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Kind, BlockKind::Header);
    EXPECT_EQ(blocks[0].DataStart, tape.DataStart);
    EXPECT_LT(blocks[0].LeaderStart, 1900u);
    EXPECT_NEAR(blocks[0].MeanTiming.Short / kShort, 1, 0.02);
  }
}

// Noise where the leader meets the mark: the edge between the leader's last short and the
// mark's first long moved, or the first long shortened, leaves a pulse or two that are
// neither before the mark (as at 7 dB, in shorts: 0.56 then 2.20; 0.82 then 0.69).
struct LeaderEndCase {
  std::string Name;
  std::vector<double> Shorts;  // the periods, in shorts, in place of the leader's last one and the first long
};

void PrintTo(const LeaderEndCase& c, std::ostream* os) { *os << c.Name; }

class LeaderEndTest : public ::testing::TestWithParam<LeaderEndCase> {};

TEST_P(LeaderEndTest, FindsTheMarkAfterOddPulses) {
  const FlutteredTape tape = MakeTape(0, 0, false);
  std::vector<double> periods = SteadyPeriods(tape);
  const std::vector<double>& shorts = GetParam().Shorts;
  periods.erase(periods.begin() + 1999, periods.begin() + 2001);
  for (std::size_t i = 0; i < shorts.size(); ++i)
    periods.insert(periods.begin() + 1999 + static_cast<std::ptrdiff_t>(i), shorts[i] * kShort);
  const std::vector<BlockLocation> blocks = BlocksOf(periods);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Kind, BlockKind::Header);
  EXPECT_EQ(blocks[0].DataStart + 2, tape.DataStart + shorts.size());
  EXPECT_NEAR(blocks[0].Timing.Short / kShort, 1, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LeaderEndTest,
    ::testing::Values(LeaderEndCase{"EdgeMovedIntoTheLeader", {0.56, 0.44 + kLong / kShort}},
                      LeaderEndCase{"FirstLongShortened", {1.0, 0.69, 0.31 + kLong / kShort}},
                      LeaderEndCase{"SliverBeforeTheMark", {0.43, 0.57, kLong / kShort}},
                      LeaderEndCase{"TwoOddPulses", {0.6, 0.7, 0.7 + kLong / kShort}}),
    [](const auto& info) { return info.param.Name; });

// Noise that took the edge between two of the mark's shorts runs them together into one
// pulse as long as a long (at 5.5 dB, in shorts: 1.02 1.11 1.92 0.95 with twelve shorts
// after it), or two longs into one twice as long: the mark goes on after it, and the data
// begins where it does.
TEST(MarkWithTwoPulsesRunTogether, IsFoundWhole) {
  const FlutteredTape tape = MakeTape(0, 0, false);
  // Among the shorts, early and late; among the longs, after those that tell how long a
  // long is.
  for (const std::size_t first : {std::size_t{2046}, std::size_t{2066}, std::size_t{2020}}) {
    SCOPED_TRACE(first);
    std::vector<double> periods = SteadyPeriods(tape);
    periods[first] += periods[first + 1];
    periods.erase(periods.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    const std::vector<BlockLocation> blocks = BlocksOf(periods);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Kind, BlockKind::Header);
    EXPECT_EQ(blocks[0].DataStart + 1, tape.DataStart);
    EXPECT_NEAR(blocks[0].Timing.Short / kShort, 1, 0.05);
  }
}

// Zero bytes have an odd pulse (a start long) after every eight shorts, as a glitched leader
// would; eighteen shorts in a row (a start long split in two between two zero bytes), longs
// and the gap after a copy make a mark after them. No block begins there.
TEST(ZeroBytesBeforeLongsAndAGap, AreNoBlock) {
  std::vector<double> periods;
  for (int byte = 0; byte < 30; ++byte) {
    periods.push_back(kLong);
    periods.insert(periods.end(), 8, kShort);
  }
  periods.push_back(kLong / 2);
  periods.push_back(kLong / 2);
  periods.insert(periods.end(), 8, kShort);
  periods.insert(periods.end(), 13, kLong);
  periods.insert(periods.end(), 255, kShort);
  for (int byte = 0; byte < 30; ++byte) {
    periods.push_back(kLong);
    for (int bit = 0; bit < 8; ++bit) periods.push_back(bit % 3 == 0 ? kLong : kShort);
  }
  EXPECT_TRUE(BlocksOf(periods).empty());
}

// Glitches near the end of a leader, as odd pulses (in shorts) just before the piece of
// leader before the mark. A glitch of three odd pulses in a row is looked past walking back
// as well as following the leader on.
struct GlitchCase {
  std::string Name;
  std::vector<double> Shorts;  // in place of the leader's shorts just before its last `Piece`
  std::size_t Piece;
  bool Found;
};

void PrintTo(const GlitchCase& c, std::ostream* os) { *os << c.Name; }

class LeaderGlitchTest : public ::testing::TestWithParam<GlitchCase> {};

TEST_P(LeaderGlitchTest, LeaderFoundAcrossGlitchesAsRareAsALeadersAre) {
  const GlitchCase& c = GetParam();
  const FlutteredTape tape = MakeTape(0, 0, false);
  std::vector<double> periods = SteadyPeriods(tape);
  const std::size_t at = 2000 - c.Piece - c.Shorts.size();
  for (std::size_t i = 0; i < c.Shorts.size(); ++i) periods[at + i] = c.Shorts[i] * kShort;
  const std::vector<BlockLocation> blocks = BlocksOf(periods);
  ASSERT_EQ(blocks.size(), c.Found ? 1u : 0u);
  if (!c.Found) return;
  EXPECT_EQ(blocks[0].DataStart, tape.DataStart);
  EXPECT_LT(blocks[0].LeaderStart, at);
}

constexpr double O = 1.5;  // an odd pulse
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Glitches, LeaderGlitchTest,
    ::testing::Values(
        GlitchCase{"ThreeInARowThenTwoApart", {O, O, O, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, O, 1, 1, 1, O}, 24, true},
        GlitchCase{"OneThreeBeforeTheMark", {O, 1, 1}, 0, true},
        GlitchCase{"OneFourBeforeTheMark", {O, 1, 1, 1}, 0, true},
        GlitchCase{"ThreeInARowFourBeforeTheMark", {O, O, O, 1, 1, 1}, 0, true}),
    [](const auto& info) { return info.param.Name; });
// clang-format on

}  // namespace
}  // namespace tapirex::recovery
