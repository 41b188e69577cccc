// Where the copies' frames go in the block: a second copy is placed only where it reads
// like tape data at all, most of its frames sure; noise after a block read as frames is
// hardly ever sure of all its decisions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/copy_alignment.h"

namespace tapirex::recovery {
namespace {

// A copy's frames of `bytes`, each decision `margin` sure, except the first `sure` frames,
// read at full strength.
CopyFrames FramesOf(const std::vector<std::uint8_t>& bytes, std::size_t sure, float margin) {
  CopyFrames copy;
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    Frame frame;
    frame.Value = bytes[b];
    const float size = b < sure ? 1.0f : margin;
    frame.Start = size;
    for (int bit = 0; bit < 8; ++bit)
      frame.Bits[static_cast<std::size_t>(bit)] = (bytes[b] >> (7 - bit) & 1) != 0 ? size : -size;
    frame.Position = 100.0 * static_cast<double>(b);
    frame.Pulse = 9 * b;
    copy.Frames.push_back(frame);
  }
  copy.Segments = 1;
  copy.EndsAtGap = true;
  return copy;
}

struct DataCase {
  std::string Name;
  std::size_t Sure;  // of the second copy's 20 frames
  bool Placed;
};

class SecondCopyDataTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(SecondCopyDataTest, PlacedOnlyWhenAQuarterOfItsFramesAreSure) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 29 + 3);
  const CopyFrames first = FramesOf(bytes, bytes.size(), 1.0f);
  const CopyFrames second = FramesOf(bytes, GetParam().Sure, 0.1f);
  const BlockLayout layout = AlignCopies(first, &second, bytes.size());
  ASSERT_EQ(layout.Length, bytes.size());
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    EXPECT_EQ(layout.FrameAt[b][0], static_cast<int>(b));
    EXPECT_EQ(layout.FrameAt[b][1], GetParam().Placed ? static_cast<int>(b) : -1) << "byte " << b;
  }
  EXPECT_FALSE(layout.SecondDisagrees);
}

INSTANTIATE_TEST_SUITE_P(Shares, SecondCopyDataTest,
                         ::testing::Values(DataCase{"AllSure", 20, true}, DataCase{"AQuarterSure", 5, true},
                                           DataCase{"LessThanAQuarter", 4, false},
                                           DataCase{"NoneSure", 0, false}),
                         [](const auto& info) { return info.param.Name; });

// Only bytes both copies read surely say whether they agree: the first copy's weak frames,
// read wrong here, do not make the second one another recording.
TEST(CopyAgreement, WeakFramesOfTheOtherCopyAreNotCompared) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 29 + 3);
  std::vector<std::uint8_t> misread = bytes;
  for (std::size_t b = 6; b < misread.size(); ++b) misread[b] ^= 0x5A;
  const CopyFrames first = FramesOf(misread, 6, 0.1f);
  const CopyFrames second = FramesOf(bytes, bytes.size(), 1.0f);
  const BlockLayout layout = AlignCopies(first, &second, bytes.size());
  EXPECT_FALSE(layout.SecondDisagrees);
  for (std::size_t b = 0; b < bytes.size(); ++b) EXPECT_EQ(layout.FrameAt[b][1], static_cast<int>(b)) << b;
}

// The second copy's first frame may lie a frame off the first copy's: its first start pulse
// lost in the gap before it, or a frame more framed from the gap's end. It goes where it
// agrees.
TEST(SecondCopyPlace, AFrameEitherWayWhereItAgrees) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 29 + 3);
  const CopyFrames first = FramesOf(bytes, bytes.size(), 1.0f);
  for (const int offset : {-1, 1}) {
    std::vector<std::uint8_t> read = bytes;
    if (offset < 0)
      read.insert(read.begin(), 0x55);
    else
      read.erase(read.begin());
    const CopyFrames second = FramesOf(read, read.size(), 1.0f);
    const BlockLayout layout = AlignCopies(first, &second, bytes.size());
    EXPECT_FALSE(layout.SecondDisagrees) << offset;
    for (std::size_t b = 1; b < bytes.size(); ++b)
      EXPECT_EQ(layout.FrameAt[b][1], static_cast<int>(b) - offset) << offset << ", byte " << b;
  }
}

}  // namespace
}  // namespace tapirex::recovery
