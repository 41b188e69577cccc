// Where the copies' frames go in the block: a second copy is placed only where it reads
// like tape data at all, most of its frames sure; noise after a block read as frames is
// hardly ever sure of all its decisions.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

// A block of 40 distinct bytes, so that a segment agrees with it in one place only.
std::vector<std::uint8_t> DistinctBytes(std::size_t count = 40) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 29 + 3);
  return bytes;
}

// Frames of `bytes` in one segment found after damage, the first at sample `position`.
CopyFrames LaterSegment(const std::vector<std::uint8_t>& bytes, double position, bool endsAtGap) {
  CopyFrames copy = FramesOf(bytes, bytes.size(), 1.0f);
  for (Frame& frame : copy.Frames) {
    frame.Segment = 1;
    frame.Position += position;
  }
  copy.EndsAtGap = endsAtGap;
  return copy;
}

// A segment after damage goes where its bytes agree with the other copy, but only when
// enough sure bytes were compared and nearly all of them agree; elsewhere, with no end to
// place it by, it is left out.
struct ContentCase {
  std::string Name;
  std::size_t Frames;     // in the segment, from byte 20 on
  std::size_t Differing;  // of them, read as other bytes
  bool Placed;
};

class LaterSegmentContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(LaterSegmentContentTest, PlacedWhereEnoughOfItsBytesAgree) {
  const ContentCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = DistinctBytes();
  const CopyFrames first = FramesOf(bytes, bytes.size(), 1.0f);
  // The second copy: its first ten bytes, then damage, then the segment, at the time its
  // place puts it, its end not the block's.
  CopyFrames second = FramesOf(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10), 10, 1.0f);
  std::vector<std::uint8_t> segment(bytes.begin() + 20,
                                    bytes.begin() + 20 + static_cast<std::ptrdiff_t>(c.Frames));
  for (std::size_t d = 0; d < c.Differing; ++d) segment[segment.size() - 1 - d] ^= 0x5A;
  const CopyFrames later = LaterSegment(segment, 2000, false);
  second.Frames.insert(second.Frames.end(), later.Frames.begin(), later.Frames.end());
  second.Segments = 2;
  second.EndsAtGap = false;
  const BlockLayout layout = AlignCopies(first, &second, bytes.size());
  for (std::size_t f = 0; f < c.Frames; ++f)
    EXPECT_EQ(layout.FrameAt[20 + f][1], c.Placed ? static_cast<int>(10 + f) : -1) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Segments, LaterSegmentContentTest,
                         ::testing::Values(ContentCase{"EightAllAgree", 8, 0, true},
                                           ContentCase{"SevenAllAgree", 7, 0, false},
                                           ContentCase{"NineInTenAgree", 20, 2, true},
                                           ContentCase{"FewerThanNineInTen", 20, 3, false}),
                         [](const auto& info) { return info.param.Name; });

// The last segment of a copy whose beginning was lost ends with the block, give or take a
// few frames lost before the gap: it goes where its bytes agree near where its end puts it.
TEST(LastSegment, PlacedByContentNearItsEnd) {
  const std::vector<std::uint8_t> bytes = DistinctBytes();
  const CopyFrames first = FramesOf(bytes, bytes.size(), 1.0f);
  const CopyFrames second =
      LaterSegment(std::vector<std::uint8_t>(bytes.begin() + 5, bytes.end() - 3), 500, true);
  const BlockLayout layout = AlignCopies(first, &second, bytes.size());
  for (std::size_t f = 0; f + 8 < bytes.size(); ++f)
    EXPECT_EQ(layout.FrameAt[5 + f][1], static_cast<int>(f)) << "frame " << f;
}

// Where the other copy cannot say where the last segment goes, a last frame of 0x00 or
// 0x80 is one the closing pulse made after the checksum: the segment ends a frame later.
struct ClosingCase {
  std::string Name;
  std::optional<std::uint8_t> Closing;  // a frame after the block's last byte
  std::size_t FirstByte;                // where the segment goes
};

class ClosingFrameTest : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingFrameTest, EndsTheSegmentAFrameLater) {
  const ClosingCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = DistinctBytes(20);
  // The first copy lost all after its tenth byte.
  const CopyFrames first = FramesOf(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10), 10, 1.0f);
  std::vector<std::uint8_t> segment(bytes.begin() + 12, bytes.end());
  if (c.Closing) segment.push_back(*c.Closing);
  const CopyFrames second = LaterSegment(segment, 0, true);
  const BlockLayout layout = AlignCopies(first, &second, bytes.size());
  for (std::size_t b = 10; b < bytes.size(); ++b)
    EXPECT_EQ(layout.FrameAt[b][1], b < c.FirstByte ? -1 : static_cast<int>(b - c.FirstByte)) << "byte " << b;
}

INSTANTIATE_TEST_SUITE_P(Closings, ClosingFrameTest,
                         ::testing::Values(ClosingCase{"None", std::nullopt, 12},
                                           ClosingCase{"Zero", 0x00, 12}, ClosingCase{"HighBit", 0x80, 12}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
