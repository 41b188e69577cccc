// How the copies' margins add up to each bit: a decision counts for no more than a
// clean one and a half, however far off the boundary its pulse lay, and a frame whose start
// pulse failed counts for a quarter.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recovery/copy_alignment.h"
#include "recovery/copy_combination.h"

namespace tapirex::recovery {
namespace {

// A copy of one frame of 0xFF whose start pulse and first bit have the margins given, the
// other bits fully sure.
CopyFrames OneFrame(float start, float firstBit) {
  Frame frame;
  frame.Value = firstBit >= 0 ? 0xFF : 0x7F;
  frame.Start = start;
  frame.Bits.fill(1.0f);
  frame.Bits[0] = firstBit;
  CopyFrames copy;
  copy.Frames = {frame};
  copy.Segments = 1;
  copy.EndsAtGap = true;
  return copy;
}

struct WeightCase {
  std::string Name;
  float FirstStart, FirstBit, SecondBit;
  float Sum;  // the first bit's combined margin
};

class BitWeightTest : public ::testing::TestWithParam<WeightCase> {};

TEST_P(BitWeightTest, EachCopyCountsAsItsDecisionDeserves) {
  const WeightCase& c = GetParam();
  const CopyFrames first = OneFrame(c.FirstStart, c.FirstBit);
  const CopyFrames second = OneFrame(1.0f, c.SecondBit);
  BlockLayout layout;
  layout.Length = 1;
  layout.FrameAt = {{0, 0}};
  const CombinedBlock block = CombineCopies(layout, first, &second);
  ASSERT_EQ(block.BitMargins.size(), 8u);
  EXPECT_FLOAT_EQ(block.BitMargins[0], c.Sum);
  EXPECT_EQ(block.Bytes.at(0) >> 7, c.Sum > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitWeightTest,
                         ::testing::Values(WeightCase{"BothClean", 1.0f, 1.0f, -0.5f, 0.5f},
                                           // A pulse far too long is clipped to one and a half.
                                           WeightCase{"FarOffIsClipped", 1.0f, 1.0f, -4.0f, -0.5f},
                                           // After a failed start the frame may be out of step.
                                           WeightCase{"FailedStartCountsLess", -0.5f, 1.0f, -0.5f, -0.25f}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
