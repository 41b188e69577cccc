// Stretches where one copy's pulses are the other's moved by one: found where a merged and
// a split pulse account for every difference, and nowhere else.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "recovery/copy_shifts.h"

namespace tapirex::recovery {
namespace {

CopyFrames CopyOf(const std::vector<std::uint8_t>& bytes) {
  CopyFrames copy;
  for (const std::uint8_t value : bytes) {
    Frame frame;
    frame.Value = value;
    frame.Start = 1;
    frame.Bits.fill(1);
    copy.Frames.push_back(frame);
  }
  return copy;
}

struct ShiftCase {
  std::string Name;
  std::vector<std::uint8_t> First, Second;
  std::optional<ShiftedStretch> Expected;
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.Name; }

class ShiftedStretchTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftedStretchTest, FoundWhereAMovedPulseExplainsTheDifferences) {
  const ShiftCase& c = GetParam();
  BlockLayout layout;
  layout.Length = c.First.size();
  for (std::size_t b = 0; b < c.First.size(); ++b)
    layout.FrameAt.push_back({static_cast<int>(b), static_cast<int>(b)});
  const std::vector<ShiftedStretch> found = FindShiftedStretches(layout, CopyOf(c.First), CopyOf(c.Second));
  if (!c.Expected) {
    EXPECT_TRUE(found.empty());
    return;
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].First, c.Expected->First);
  EXPECT_EQ(found[0].Last, c.Expected->Last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftedStretchTest,
    ::testing::Values(
        // Two shorts of byte 1 merged, a long of byte 3 split in two: 81 C1 C1 read as C3 83 01.
        ShiftCase{"MergedAndSplit",
                  {0x12, 0xC3, 0x83, 0x01, 0x34},
                  {0x12, 0x81, 0xC1, 0xC1, 0x34},
                  ShiftedStretch{1, 3}},
        // The same, the other copy being the one that moved.
        ShiftCase{"TheOtherCopyMoved",
                  {0x12, 0x81, 0xC1, 0xC1, 0x34},
                  {0x12, 0xC3, 0x83, 0x01, 0x34},
                  ShiftedStretch{1, 3}},
        // Two shorts merged, one added later: 81 81 81 read as C3 03 01.
        ShiftCase{"MergedAndAdded",
                  {0x12, 0xC3, 0x03, 0x01, 0x34},
                  {0x12, 0x81, 0x81, 0x81, 0x34},
                  ShiftedStretch{1, 3}},
        // Bits misread in place, however many.
        ShiftCase{
            "OneBitWrong", {0x12, 0x81, 0xC3, 0xC1, 0x34}, {0x12, 0x81, 0xC1, 0xC1, 0x34}, std::nullopt},
        ShiftCase{
            "ManyBitsWrong", {0x12, 0x7E, 0x3E, 0xC1, 0x34}, {0x12, 0x81, 0xC1, 0xC1, 0x34}, std::nullopt},
        // Long pulses only: a moved pulse explains nothing that a misread bit does not.
        ShiftCase{"OneBitWrongAmongOnes",
                  {0xFF, 0xFF, 0xFE, 0xFF, 0xFF},
                  {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  std::nullopt}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
