// The verdict on two copies whose frames are given bit by bit: a reading that passes the
// checksum (a count of 1 bits) verifies only where no copy surely read otherwise.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "checksummed_block.h"
#include "recovery/block_verdict.h"
#include "recovery/checksum.h"
#include "recovery/copy_alignment.h"
#include "recovery/copy_combination.h"

namespace tapirex::recovery {
namespace {

const std::vector<std::uint8_t> kData = {0x41, 0x0F, 0xF0, 0x3C, 0x99, 0x5A};

using testing::WithChecksum;

// A frame of `value` whose bits are all decided with `margin`, but for `bitMargins`
// (most significant first, sign included) where given.
struct FrameReading {
  std::uint8_t Value = 0;
  float Margin = 1;
  std::vector<std::pair<int, float>> BitMargins = {};
  bool Slipped = false;
};

Frame MakeFrame(const FrameReading& reading) {
  Frame frame;
  frame.Value = reading.Value;
  frame.Start = 1;
  frame.Slipped = reading.Slipped;
  for (int bit = 0; bit < 8; ++bit) {
    const bool one = (reading.Value >> (7 - bit) & 1) != 0;
    frame.Bits[static_cast<std::size_t>(bit)] =
        reading.Slipped ? 0 : (one ? reading.Margin : -reading.Margin);
  }
  for (const auto& [bit, margin] : reading.BitMargins) frame.Bits[static_cast<std::size_t>(bit)] = margin;
  return frame;
}

// A copy reading `bytes` surely, with the frames at the given offsets replaced.
CopyFrames MakeCopy(const std::vector<std::uint8_t>& bytes,
                    const std::vector<std::pair<std::size_t, FrameReading>>& changed) {
  CopyFrames copy;
  for (const std::uint8_t value : bytes) copy.Frames.push_back(MakeFrame({value}));
  for (const auto& [offset, reading] : changed) copy.Frames[offset] = MakeFrame(reading);
  copy.EndsAtGap = true;
  copy.Segments = 1;
  return copy;
}

// Every byte at its own frame in each copy given.
BlockLayout InStepLayout(std::size_t length, bool twoCopies) {
  BlockLayout layout;
  layout.Length = length;
  layout.LengthKnown = true;
  for (std::size_t b = 0; b < length; ++b)
    layout.FrameAt.push_back({static_cast<int>(b), twoCopies ? static_cast<int>(b) : -1});
  return layout;
}

Verdict JudgeCopies(const CopyFrames& first, const CopyFrames* second) {
  const BlockLayout layout = InStepLayout(first.Frames.size(), second != nullptr);
  return JudgeBlock(CombineCopies(layout, first, second), true);
}

struct VerdictCase {
  std::string Name;
  std::vector<std::pair<std::size_t, FrameReading>> First;
  std::vector<std::pair<std::size_t, FrameReading>> Second;
  bool Verifies;
  std::vector<std::size_t> Damaged;  // when it fails
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.Name; }

class BlockVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(BlockVerdictTest, VerifiesOnlyTheTrueBytes) {
  const std::vector<std::uint8_t> truth = WithChecksum(kData);
  const CopyFrames first = MakeCopy(truth, GetParam().First);
  const CopyFrames second = MakeCopy(truth, GetParam().Second);
  const Verdict verdict = JudgeCopies(first, &second);
  if (GetParam().Verifies) {
    EXPECT_NE(verdict.Status, BlockStatus::Failed);
    EXPECT_EQ(verdict.Bytes, truth);
  } else {
    EXPECT_EQ(verdict.Status, BlockStatus::Failed);
    EXPECT_EQ(verdict.Damaged, GetParam().Damaged);
  }
}

// 0x41 misread as 0x82 keeps the count of 1 bits; so does 0x0F as 0x1E.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockVerdictTest,
    ::testing::Values(VerdictCase{"BothCopiesSure", {}, {}, true, {}},
                      // The first copy's byte 0 is weak and wrong in two bits that cancel in the count;
                      // the second copy read it surely, but its own weak misreading of byte 4 wins the
                      // combination there, so only the first copy passes, and its weak byte 4 could
                      // hold a swap as well.
                      VerdictCase{"CopyWithCompensatingErrorsAgainstASureByte",
                                  {{0, {0x82, 0.2f}}, {4, {0x99, 0.3f}}},
                                  {{4, {0x98, 1, {{0, 0.2f}, {7, -0.6f}}}}},
                                  false,
                                  {0, 4}},
                      // Both copies weak in byte 1 where the combination errs twice; the second copy
                      // read byte 1 surely, the first strongly wrong in two of its bits.
                      VerdictCase{"MergedWithCompensatingErrorsAgainstASureByte",
                                  {{1, {0x1E, 0.2f, {{3, 1.5f}, {7, -1.5f}}}}},
                                  {{1, {0x0F, 0.5f}}, {4, {0x99, 0, {}, true}}},
                                  false,
                                  {1}},
                      // Each copy sure of a wrong bit where the other, weak in that byte, is less sure of
                      // the right one: the combination takes both wrong bits, a 0 read as 1 in byte 2
                      // and a 1 as 0 in byte 4, which keeps the count; the truth passes as well.
                      VerdictCase{"MergeOfTwoSureWrongBitsThatKeepTheCount",
                                  {{2, {0xF8, 1, {{4, 1.5f}}}}, {4, {0x99, 1, {{7, 0.9f}, {1, -0.2f}}}}},
                                  {{2, {0xF0, 1, {{4, -0.9f}, {0, 0.2f}}}}, {4, {0x98, 1, {{7, -1.5f}}}}},
                                  false,
                                  {2, 4}},
                      // A pulse moved in the first copy: byte 1 read very surely as 0x1E, as many 1 bits as
                      // 0x0F. The second copy read both bits it moved surely as they are, though a bit
                      // beside them weakly, and misread byte 4 weakly, so it fails its checksum; its
                      // sure bits are a choice that passes, which the first copy may not overrule.
                      VerdictCase{"CopyOverrulingTheOthersSureBitsWithTheCountKept",
                                  {{1, {0x1E, 1.5f}}},
                                  {{1, {0x0F, 0.9f, {{0, -0.2f}}}}, {4, {0x98, 1, {{7, -0.2f}}}}},
                                  false,
                                  {1}},
                      // A weak misreading that the other copy's sure one outweighs bit by bit.
                      VerdictCase{"WeakMisreadingOutweighed", {{2, {0xF1, 0.1f}}}, {}, true, {}},
                      // Both copies sure and different: the one choice that verifies settles it.
                      VerdictCase{"ConflictSettledByTheChecksum", {{3, {0x3D, 0.6f}}}, {}, true, {}}),
    [](const auto& info) { return info.param.Name; });

// Each copy fails on a weak misreading the other outweighs; the combination passes with four
// weak bits, all 0s. With margins of edges that many weak bits may hide errors that cancel;
// margins that weigh likelihoods rule that out, as no change of them keeps the count.
TEST(BlockVerdict, WeakBitsAreWeighedByLikelihoodWhereTheMarginsTellIt) {
  const std::vector<std::uint8_t> truth = WithChecksum(kData);
  const FrameReading weakZeros1{0x0F, 1, {{0, -0.13f}, {1, -0.13f}}};
  const FrameReading weakZeros3{0x3C, 1, {{0, -0.13f}, {1, -0.13f}}};
  const CopyFrames first = MakeCopy(truth, {{1, weakZeros1}, {2, {0xF1, 0.1f}}, {3, weakZeros3}});
  const CopyFrames second = MakeCopy(truth, {{1, weakZeros1}, {3, weakZeros3}, {5, {0x5B, 0.1f}}});
  CombinedBlock block = CombineCopies(InStepLayout(truth.size(), true), first, &second);

  EXPECT_EQ(JudgeBlock(block, true).Status, BlockStatus::Failed);
  block.LikelihoodMargins = true;
  const Verdict verdict = JudgeBlock(block, true);
  EXPECT_EQ(verdict.Status, BlockStatus::Merged);
  EXPECT_EQ(verdict.Bytes, truth);
}

// Noise merged two short pulses of the first copy in byte 1 and split (or added) one in byte
// 3: the frames between still start long, so the first copy reads bytes 1 to 3 surely and
// in step, each the truth moved by a pulse. The second copy read them right but weakly, and
// misread byte 5 weakly, which the first copy outweighs.
struct DoubleSlipCase {
  std::string Name;
  std::array<std::uint8_t, 3> Truth;
  std::array<std::uint8_t, 3> FirstCopyRead;
  bool Verifies;  // else it fails; it never verifies wrong bytes
};

void PrintTo(const DoubleSlipCase& c, std::ostream* os) { *os << c.Name; }

class DoubleSlipTest : public ::testing::TestWithParam<DoubleSlipCase> {};

TEST_P(DoubleSlipTest, TheStretchComesWholeFromOneCopy) {
  const DoubleSlipCase& c = GetParam();
  const std::vector<std::uint8_t> truth =
      WithChecksum({0x12, c.Truth[0], c.Truth[1], c.Truth[2], 0x34, 0x5A});
  std::vector<std::pair<std::size_t, FrameReading>> first, second;
  for (std::size_t i = 0; i < 3; ++i) {
    first.push_back({1 + i, {c.FirstCopyRead[i]}});
    second.push_back({1 + i, {c.Truth[i], 0.3f}});
  }
  second.push_back({5, {0x5B, 1, {{7, 0.1f}}}});
  const CopyFrames secondCopy = MakeCopy(truth, second);
  const Verdict verdict = JudgeCopies(MakeCopy(truth, first), &secondCopy);
  if (c.Verifies) {
    EXPECT_EQ(verdict.Status, BlockStatus::Merged);
    EXPECT_EQ(verdict.Bytes, truth);
  } else {
    EXPECT_EQ(verdict.Status, BlockStatus::Failed);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleSlipTest,
                         ::testing::Values(
                             // One pulse more where the short was split: the moved bytes hold a 1 too many,
                             // and only the second copy's bytes pass.
                             DoubleSlipCase{"CountChanged", {0x81, 0x81, 0x81}, {0xC3, 0x03, 0x01}, true},
                             // A long split into two shorts: as many 1 bits either way, and the first copy
                             // passes the checksum on its own; nothing says which copy moved.
                             DoubleSlipCase{"CountKept", {0x81, 0xC1, 0xC1}, {0xC3, 0x83, 0x01}, false}),
                         [](const auto& info) { return info.param.Name; });

// One copy: a data byte read surely with a 1 too many, the checksum read with every bit
// weak (its pulses all mistimed alike). Two of its weak bits flipped make it count the wrong
// data, the one set of two that does; but a checksum that weak says nothing of the count.
TEST(BlockVerdict, ARepairDoesNotChooseTheChecksumToSuitTheData) {
  std::vector<std::uint8_t> read = WithChecksum(kData);
  read[5] ^= 0x01;
  const std::uint32_t wrongCount = CountOnes(std::span(read).first(kData.size()));
  const std::uint32_t checksumRead = wrongCount ^ 0x0101;
  read[6] = static_cast<std::uint8_t>(checksumRead >> 8);
  read[7] = static_cast<std::uint8_t>(checksumRead);
  CopyFrames copy = MakeCopy(read, {{6, {read[6], 0.25f}}, {7, {read[7], 0.25f}}});
  const Verdict verdict = JudgeCopies(copy, nullptr);
  EXPECT_EQ(verdict.Status, BlockStatus::Failed);
}

// One copy: the data read surely and right, the checksum misread in two weak bits, one in
// each of its bytes, beside other weak bits of it. A repair may flip up to three bits; with
// more weak bits in the checksum than that, it no longer says what the count must be.
TEST(BlockVerdict, ARepairTrustsAChecksumWithAsManyWeakBitsAsItFlips) {
  struct Case {
    const char* Name;
    std::uint8_t WeakHigh, WeakLow;  // the checksum bytes' weak bits, wrong ones included
    bool Repaired;
  };
  for (const Case& c : {Case{"ThreeWeak", 0x01, 0x09, true}, Case{"FourWeak", 0x11, 0x09, false},
                        Case{"FourWeakInTheLowByte", 0x01, 0x39, false}}) {
    const std::vector<std::uint8_t> truth = WithChecksum(kData);
    std::vector<std::uint8_t> read = truth;
    read[6] ^= 0x01;
    read[7] ^= 0x01;
    const auto weakFrame = [&](std::size_t b, std::uint8_t weak) {
      FrameReading frame{read[b]};
      for (int bit = 0; bit < 8; ++bit)
        if ((weak >> (7 - bit) & 1) != 0)
          frame.BitMargins.push_back({bit, (read[b] >> (7 - bit) & 1) ? 0.25f : -0.25f});
      return frame;
    };
    const CopyFrames copy = MakeCopy(read, {{6, weakFrame(6, c.WeakHigh)}, {7, weakFrame(7, c.WeakLow)}});
    const Verdict verdict = JudgeCopies(copy, nullptr);
    if (c.Repaired) {
      EXPECT_EQ(verdict.Status, BlockStatus::Repaired) << c.Name;
      EXPECT_EQ(verdict.Bytes, truth) << c.Name;
    } else {
      EXPECT_EQ(verdict.Status, BlockStatus::Failed) << c.Name;
    }
  }
}

// Both copies sure of every byte, each wrong with a 1 too many where the other is right:
// neither passes, and the one choice of the conflicts that does is the truth. The checksum
// settles as many as eight conflicts; with more there are too many choices to try.
TEST(BlockVerdict, TheChecksumSettlesUpToEightConflicts) {
  for (const std::size_t conflicts : {8u, 9u}) {
    const std::vector<std::uint8_t> truth =
        WithChecksum({0x40, 0x10, 0x04, 0x20, 0x08, 0x02, 0x80, 0x01, 0x44, 0x22});
    std::vector<std::pair<std::size_t, FrameReading>> first, second;
    for (std::size_t b = 0; b < conflicts; ++b) {
      const FrameReading right{truth[b], 0.6f};
      const FrameReading wrong{static_cast<std::uint8_t>(truth[b] | (truth[b] == 0x01 ? 0x02 : 0x01))};
      first.push_back({b, b % 2 == 0 ? right : wrong});
      second.push_back({b, b % 2 == 0 ? wrong : right});
    }
    const CopyFrames secondCopy = MakeCopy(truth, second);
    const Verdict verdict = JudgeCopies(MakeCopy(truth, first), &secondCopy);
    if (conflicts == 8) {
      EXPECT_EQ(verdict.Status, BlockStatus::Merged);
      EXPECT_EQ(verdict.Bytes, truth);
    } else {
      EXPECT_EQ(verdict.Status, BlockStatus::Failed);
    }
  }
}

}  // namespace
}  // namespace tapirex::recovery
