// Whether a reading that passes the checksum is the only one its doubtful bits allow, and
// which pulses beside damage lose their confidence.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "checksummed_block.h"
#include "recovery/bit_repair.h"
#include "recovery/checksum.h"
#include "recovery/pulse_plausibility.h"
#include "recovery/reading_doubts.h"

namespace tapirex::recovery {
namespace {

// 0x5A = 01011010: every neighbouring pair differs.
const std::vector<std::uint8_t> kData = {0x5A, 0xFF, 0x00, 0x81};

using testing::WithChecksum;

struct AlternativeCase {
  std::string Name;
  std::vector<DoubtfulChange> Changes;
  bool AnotherVerifies;
};

void PrintTo(const AlternativeCase& c, std::ostream* os) { *os << c.Name; }

class AnotherReadingTest : public ::testing::TestWithParam<AlternativeCase> {};

TEST_P(AnotherReadingTest, FindsOnlyChangesTheChecksumCannotSee) {
  const std::vector<std::uint8_t> block = WithChecksum(kData);
  ASSERT_TRUE(ChecksumMatches(block));
  EXPECT_EQ(AnotherReadingVerifies(block, GetParam().Changes), GetParam().AnotherVerifies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnotherReadingTest,
    ::testing::Values(AlternativeCase{"Nothing", {}, false},
                      AlternativeCase{"OneWeakBit", {{0, 0x40, 0.2f}}, false},
                      AlternativeCase{"TwoWeakOnes", {{0, 0x40, 0.2f}, {1, 0x01, 0.3f}}, false},
                      // A 1 read as 0 and a 0 read as 1, anywhere: the count stays.
                      AlternativeCase{"WeakOneAndWeakZero", {{0, 0x40, 0.2f}, {2, 0x08, 0.3f}}, true},
                      AlternativeCase{"SwapOfNeighbours", {{0, 0x30, 0.4f}}, true},
                      // A swap within the checksum changes the stored count.
                      AlternativeCase{"SwapInTheChecksum", {{5, 0x0C, 0.4f}}, false},
                      // Flipping both bits of a weak pair one by one is no reading but the same.
                      AlternativeCase{"ChangesThatUndoEachOther", {{1, 0x01, 0.2f}, {1, 0x01, 0.3f}}, false},
                      // A data bit and the checksum bit its count moves: 9 ones become 8 or 10.
                      AlternativeCase{
                          "DataBitWithTheChecksumBit", {{3, 0x01, 0.2f}, {5, 0x02, 0.2f}}, false}),
    [](const auto& info) { return info.param.Name; });

TEST(AnotherReading, TooManyDoubtsRuleNothingOut) {
  const std::vector<std::uint8_t> block = WithChecksum(kData);
  std::vector<DoubtfulChange> changes;
  for (std::size_t b = 0; b < kData.size(); ++b)
    for (int bit = 0; bit < 8; ++bit)
      if ((kData[b] >> bit & 1) != 0) changes.push_back({b, static_cast<std::uint8_t>(1u << bit), 0.3f});
  ASSERT_GT(changes.size(), 12u);
  changes.resize(12);
  EXPECT_FALSE(AnotherReadingVerifies(block, changes));  // only 1s: the count can only fall
  changes.insert(changes.end(), changes.begin(), changes.end());
  changes.push_back(changes.front());
  EXPECT_TRUE(AnotherReadingVerifies(block, changes));
}

// Margins of a reading of `bytes` at `margin` each, signed by the bits' values.
std::vector<float> MarginsOf(const std::vector<std::uint8_t>& bytes, float margin) {
  std::vector<float> margins;
  for (const std::uint8_t b : bytes)
    for (int bit = 7; bit >= 0; --bit) margins.push_back((b >> bit & 1) != 0 ? margin : -margin);
  return margins;
}

TEST(DoubtfulChanges, WeakPairsAreSwapsOnACleanTapeOnly) {
  const std::vector<std::uint8_t> reading = WithChecksum(kData);
  std::vector<float> margins = MarginsOf(reading, 1.0f);
  // Byte 0's fifth and sixth bits (01011010: a 1 then a 0) both pulled to 0.5.
  margins[4] = 0.5f;
  margins[5] = -0.5f;
  const std::vector<DoubtfulChange> clean = DoubtfulChanges(reading, margins, 0.05f, {});
  ASSERT_EQ(clean.size(), 1u);
  EXPECT_EQ(clean[0].Byte, 0u);
  EXPECT_EQ(clean[0].Mask, 0x0C);
  // Where every pulse strays that far, such a pair is ordinary.
  EXPECT_TRUE(DoubtfulChanges(reading, margins, 0.3f, {}).empty());
  // A byte the other copy confirmed is left alone.
  EXPECT_TRUE(DoubtfulChanges(reading, margins, 0.05f, {0}).empty());
  // One of the two sure: no edge moved between them.
  margins[5] = -1.0f;
  EXPECT_TRUE(DoubtfulChanges(reading, margins, 0.05f, {}).empty());
}

// Which changes of byte 0 (01011010) its margins allow: every pair of neighbours is a swap,
// the last one too, and a bit a repair already flipped is not flipped back.
TEST(DoubtfulChanges, EveryPairOfNeighboursAndNoFlippedBit) {
  struct Case {
    const char* Name;
    std::vector<std::pair<std::size_t, float>> Margins;  // byte 0's bits changed, signed
    std::vector<DoubtfulBit> Flipped;
    std::vector<std::uint8_t> Masks;  // of the changes, all in byte 0
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"FirstPair",         {{0, -0.5f}, {1, 0.5f}}, {},                 {0xC0}},
      {"LastPair",          {{6, 0.5f}, {7, -0.5f}}, {},                 {0x03}},
      {"WeakBit",           {{3, 0.2f}},             {},                 {0x10}},
      {"WeakBitFlipped",    {{3, 0.2f}},             {{0, 4, 0.2f}},     {}},
      {"TwoWeakOneFlipped", {{3, 0.2f}, {4, -0.2f}}, {{0, 4, 0.2f}},   {0x08}},
  };
  // clang-format on
  const std::vector<std::uint8_t> reading = WithChecksum(kData);
  for (const Case& c : cases) {
    std::vector<float> margins = MarginsOf(reading, 1.0f);
    for (const auto& [bit, margin] : c.Margins) margins[bit] = margin;
    std::vector<std::uint8_t> masks;
    for (const DoubtfulChange& change : DoubtfulChanges(reading, margins, 0.05f, {}, c.Flipped)) {
      EXPECT_EQ(change.Byte, 0u) << c.Name;
      masks.push_back(change.Mask);
    }
    EXPECT_EQ(masks, c.Masks) << c.Name;
  }
}

// On a rough tape (the edges at 6.5 dB) an edge moved this far by noise made 0x45 0x25: a
// swap the count of 1 bits cannot see, which the verdict took for the header.
TEST(DoubtfulChanges, AWeakBitBesideADoubtfulOneIsASwapOnARoughTapeToo) {
  const std::vector<std::uint8_t> reading = WithChecksum(kData);
  std::vector<float> margins = MarginsOf(reading, 1.0f);
  margins[4] = 0.44f;
  margins[5] = -0.1f;
  const auto hasSwap = [&](float spread) {
    const std::vector<DoubtfulChange> changes = DoubtfulChanges(reading, margins, spread, {});
    return std::any_of(changes.begin(), changes.end(),
                       [](const DoubtfulChange& change) { return change.Byte == 0 && change.Mask == 0x0C; });
  };
  EXPECT_TRUE(hasSwap(0.4f));
  // The other one sure: no edge moved between them.
  margins[4] = 0.9f;
  EXPECT_FALSE(hasSwap(0.4f));
}

// Margins from the likeliest sequence say how likely a swap is: both of a pair at 0.77 is a
// swap e^10.8 times less likely than the reading, a pair of 0.31 and 0.72 one at least e^10
// times less likely. Margins of edges say neither, and both pairs stay in doubt there.
TEST(DoubtfulChanges, LikelihoodMarginsWeighASwapByItsOwnMargins) {
  const std::vector<std::uint8_t> reading = WithChecksum(kData);
  struct Pair {
    float One, Zero;  // the margins of byte 0's fifth bit (a 1) and sixth (a 0)
    bool InDoubtByLikelihood;
  };
  for (const Pair& pair : {Pair{0.77f, 0.77f, false}, Pair{0.31f, 0.72f, false}, Pair{0.6f, 0.6f, true},
                           Pair{0.2f, 0.65f, true}}) {
    std::vector<float> margins = MarginsOf(reading, 1.0f);
    margins[4] = pair.One;
    margins[5] = -pair.Zero;
    const auto hasSwap = [&](bool likelihood) {
      const std::vector<DoubtfulChange> changes =
          DoubtfulChanges(reading, margins, 0.05f, {}, {}, likelihood);
      return std::any_of(changes.begin(), changes.end(), [](const DoubtfulChange& change) {
        return change.Byte == 0 && change.Mask == 0x0C;
      });
    };
    EXPECT_EQ(hasSwap(true), pair.InDoubtByLikelihood) << pair.One << " " << pair.Zero;
    EXPECT_TRUE(hasSwap(false)) << pair.One << " " << pair.Zero;
  }
}

// A copy of `frames` frames, every pulse at its nominal period.
CopyFrames NominalCopy(std::size_t frames, float margin = 1.0f) {
  CopyFrames copy;
  for (std::size_t f = 0; f < frames; ++f) {
    Frame frame;
    frame.Value = 0x55;
    frame.Start = margin;
    for (std::size_t bit = 0; bit < 8; ++bit) frame.Bits[bit] = bit % 2 == 0 ? -margin : margin;
    copy.Frames.push_back(frame);
  }
  copy.Segments = 1;
  return copy;
}

TEST(MalformedPulses, WeakenTheNeighbourTheyPulled) {
  CopyFrames copy = NominalCopy(20);
  // Bit 2 of frame 10 far too short (an edge moved); bit 1 beside it pulled towards the
  // boundary, bit 3 beside it not.
  copy.Frames[10].Bits[2] = -1.9f;
  copy.Frames[10].Bits[1] = 0.58f;
  WeakenBesideMalformedPulses(copy);
  EXPECT_FLOAT_EQ(copy.Frames[10].Bits[2], -1.9f);
  EXPECT_GT(copy.Frames[10].Bits[1], 0.0f);
  EXPECT_LT(copy.Frames[10].Bits[1], 0.35f);
  EXPECT_FLOAT_EQ(copy.Frames[10].Bits[3], 1.0f);
}

TEST(MalformedPulses, OneThatLostAnEdgeLeavesThePulsesAfterItWeak) {
  CopyFrames copy = NominalCopy(20);
  // Bit 1 of frame 10 longer than a long by most of a short: the edges after it were cut
  // afresh, and those that look sure may have turned.
  copy.Frames[10].Bits[1] = 2.6f;
  WeakenBesideMalformedPulses(copy);
  EXPECT_FLOAT_EQ(copy.Frames[10].Bits[1], 2.6f);
  EXPECT_FLOAT_EQ(copy.Frames[10].Bits[0], copy.Frames[9].Bits[0]);
  for (std::size_t bit = 2; bit < 8; ++bit) EXPECT_LT(std::abs(copy.Frames[10].Bits[bit]), 0.35f) << bit;
  EXPECT_LT(std::abs(copy.Frames[11].Start), 0.35f);
  EXPECT_FLOAT_EQ(copy.Frames[12].Bits[0], copy.Frames[9].Bits[0]);
}

// A neighbour counts as pulled while its margin is below 0.8: a pulse that sure stands.
TEST(MalformedPulses, ANeighbourIsPulledBelowEightTenths) {
  for (const float neighbour : {0.75f, 0.85f}) {
    CopyFrames copy = NominalCopy(20);
    copy.Frames[10].Bits[2] = -1.9f;
    copy.Frames[10].Bits[1] = neighbour;
    WeakenBesideMalformedPulses(copy);
    EXPECT_EQ(copy.Frames[10].Bits[1] < 0.35f, neighbour < 0.8f) << neighbour;
    EXPECT_GT(copy.Frames[10].Bits[1], 0.0f);
  }
}

// Two malformed pulses a frame apart (nine pulses) or less make a burst: nothing between
// them stands. Further apart they are two places of damage, and the pulses between keep
// their margins.
TEST(MalformedPulses, ABurstSpansAFrameAtMost) {
  for (const bool withinAFrame : {true, false}) {
    CopyFrames copy = NominalCopy(20);
    copy.Frames[10].Bits[2] = -1.9f;  // far too short
    // Nine pulses on, or ten: another far too short, or far too long.
    if (withinAFrame)
      copy.Frames[11].Bits[2] = -1.9f;
    else
      copy.Frames[11].Bits[3] = 1.9f;
    WeakenBesideMalformedPulses(copy);
    // Between them, away from the pulses beside either.
    for (const std::size_t bit : {4u, 5u, 6u, 7u})
      EXPECT_EQ(std::abs(copy.Frames[10].Bits[bit]) < 0.35f, withinAFrame) << withinAFrame << " bit " << bit;
    EXPECT_EQ(std::abs(copy.Frames[11].Start) < 0.35f, withinAFrame) << withinAFrame;
  }
}

TEST(MalformedPulses, ASpeedAllPulsesShareIsNoDamage) {
  // A tape running slow: every long pulse reads far beyond its period, and so do its
  // neighbours.
  CopyFrames copy = NominalCopy(20);
  for (Frame& frame : copy.Frames) {
    frame.Start = 2.0f;
    for (std::size_t bit = 1; bit < 8; bit += 2) frame.Bits[bit] = 2.0f;
    frame.Bits[4] = -0.6f;
  }
  const CopyFrames before = copy;
  WeakenBesideMalformedPulses(copy);
  for (std::size_t f = 0; f < copy.Frames.size(); ++f) EXPECT_EQ(copy.Frames[f].Bits, before.Frames[f].Bits);
}

}  // namespace
}  // namespace tapirex::recovery
