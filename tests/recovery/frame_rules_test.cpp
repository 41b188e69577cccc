// The frame reader's rules at their boundaries. How far it follows a slip: edges lost or added close together
// move the frames by as many pulses. Within reach of its resynchronisation (two pulses) the reading moves
// with them, gives up only the frames about the slip and reads the rest in step; beyond it the framing is
// lost, nothing read out of step is handed on as sure, and the framing is found again in a new segment.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recovery/frame_reader.h"
#include "recovery/recovery_rules.h"

namespace tapirex::recovery {
namespace {

constexpr double kShort = 12;
constexpr double kLong = 23;

std::vector<double> PeriodsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<double> periods;
  for (const std::uint8_t byte : bytes) {
    periods.push_back(kLong);
    for (int bit = 7; bit >= 0; --bit) periods.push_back((byte >> bit & 1) != 0 ? kLong : kShort);
  }
  return periods;
}

std::vector<double> EdgesOf(std::vector<double> periods) {
  periods.insert(periods.end(), 100, kShort);
  std::vector<double> edges{0};
  for (const double period : periods) edges.push_back(edges.back() + period);
  return edges;
}

std::vector<std::uint8_t> Bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t b = 0; b < n; ++b) bytes[b] = static_cast<std::uint8_t>(b * 37 + 11);
  return bytes;
}

// The byte of `bytes` a frame holds: the first segment's frames are placed by the copy's
// start, a later one's by its end.
std::uint8_t ByteOf(const CopyFrames& copy, const Frame& frame, const std::vector<std::uint8_t>& bytes) {
  const auto index =
      static_cast<std::size_t>(frame.Segment == 0 ? &frame - copy.Frames.data()
                                                  : static_cast<std::ptrdiff_t>(bytes.size()) -
                                                        (copy.Frames.data() + copy.Frames.size() - &frame));
  return bytes.at(index);
}

// The periods of `bytes` with `edges` lost (below 0) or added, two pulses apart from inside
// frame `frame` on.
std::vector<double> SlippedPeriods(const std::vector<std::uint8_t>& bytes, int edges, std::size_t frame) {
  std::vector<double> periods = PeriodsOf(bytes);
  std::size_t at = frame * 9 + 3;
  for (int e = 0; e < std::abs(edges); ++e, at += 2) {
    if (edges < 0) {
      periods[at] += periods[at + 1];
      periods.erase(periods.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    } else {
      // A long pulse cut in a short one and the rest, as a click does.
      while (periods[at] != kLong) ++at;
      periods[at] = kShort;
      periods.insert(periods.begin() + static_cast<std::ptrdiff_t>(at) + 1, kLong - kShort);
    }
  }
  return periods;
}

struct Slip {
  std::string Name;
  int Edges;      // below 0 lost, above 0 added, two pulses apart from byte 40 on
  bool Followed;  // within the resynchronisation's reach
};

class FrameSlipTest : public ::testing::TestWithParam<Slip> {};

TEST_P(FrameSlipTest, NothingOutOfStepIsSure) {
  const std::vector<std::uint8_t> bytes = Bytes(120);
  const std::vector<double> edges = EdgesOf(SlippedPeriods(bytes, GetParam().Edges, 40));
  const PulseTrain train(edges);
  const CopyFrames copy =
      ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);
  EXPECT_TRUE(copy.EndsAtGap);
  EXPECT_EQ(copy.Segments, GetParam().Followed ? 1 : 2);
  if (GetParam().Followed) {
    ASSERT_EQ(copy.Frames.size(), bytes.size());
  }
  std::size_t doubtful = 0;
  for (const Frame& frame : copy.Frames) {
    const auto f = static_cast<std::size_t>(&frame - copy.Frames.data());
    if (frame.Margin() == 0) {
      ++doubtful;
      // Only frames about the slip.
      EXPECT_GE(f, 32u);
      EXPECT_LE(f, GetParam().Followed ? 41u : 43u);
      continue;
    }
    EXPECT_EQ(frame.Value, ByteOf(copy, frame, bytes)) << "frame " << f;
    // Found again, the framing starts from periods the slip may have taught a little.
    EXPECT_GE(frame.Margin(), GetParam().Followed ? 0.9f : 0.5f) << "frame " << f;
  }
  if (GetParam().Followed) {
    EXPECT_EQ(doubtful, 8u);
  } else {
    EXPECT_LE(doubtful, 10u);
  }
  EXPECT_GE(copy.Frames.size() - doubtful, 110u);
}

INSTANTIATE_TEST_SUITE_P(Edges, FrameSlipTest,
                         ::testing::Values(Slip{"OneLost", -1, true}, Slip{"TwoLost", -2, true},
                                           Slip{"ThreeLost", -3, false}, Slip{"FourLost", -4, false},
                                           Slip{"OneAdded", 1, true}, Slip{"TwoAdded", 2, true},
                                           Slip{"ThreeAdded", 3, false}, Slip{"FourAdded", 4, false}),
                         [](const auto& info) { return info.param.Name; });

// Out of step with no neighbouring step in sight a few frames before the copy ends: the
// reading ends before the framing is lost, and the frames from the slip on are doubtful all
// the same.
TEST(FrameSlip, NothingOutOfStepIsSureWhereTheCopyEnds) {
  for (const int edges : {-3, 3}) {
    const std::vector<std::uint8_t> bytes = Bytes(120);
    const std::vector<double> edgesAt = EdgesOf(SlippedPeriods(bytes, edges, 114));
    const PulseTrain train(edgesAt);
    const CopyFrames copy =
        ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);
    std::size_t right = 0;
    for (const Frame& frame : copy.Frames) {
      const auto f = static_cast<std::size_t>(&frame - copy.Frames.data());
      if (frame.Margin() == 0) continue;
      EXPECT_EQ(frame.Value, ByteOf(copy, frame, bytes)) << edges << " edges, frame " << f;
      ++right;
    }
    EXPECT_GE(right, 106u) << edges << " edges";
  }
}

// Damage inside the copy, at the edge of what loses the framing: a few failed start pulses
// in a row, or a pulse so long that the signal was gone. Once it is lost the framing is found
// again, the frames after the damage read in a new segment.
struct Loss {
  std::string Name;
  int FailedStarts;    // start pulses from byte 40 on read short
  double LongPeriods;  // a pulse of byte 40 this many long periods long, or 0
  int Segments;
};

class LostFramingTest : public ::testing::TestWithParam<Loss> {};

TEST_P(LostFramingTest, LostOnlyWhereTheDamageIsTooMuch) {
  const Loss& c = GetParam();
  const std::vector<std::uint8_t> bytes = Bytes(120);
  std::vector<double> periods = PeriodsOf(bytes);
  for (int f = 0; f < c.FailedStarts; ++f) periods[static_cast<std::size_t>(40 + f) * 9] = kShort;
  if (c.LongPeriods > 0) periods[40 * 9 + 4] = c.LongPeriods * kLong;
  const std::vector<double> edges = EdgesOf(periods);
  const PulseTrain train(edges);
  const CopyFrames copy =
      ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);
  EXPECT_EQ(copy.Segments, c.Segments);
  ASSERT_GE(copy.Frames.size(), 100u);
  // Every frame handed on with a margin is right, and all but those about the damage are.
  std::size_t right = 0;
  for (const Frame& frame : copy.Frames) {
    if (frame.Margin() == 0) continue;
    EXPECT_EQ(frame.Value, ByteOf(copy, frame, bytes)) << "frame at pulse " << frame.Pulse;
    ++right;
  }
  EXPECT_GE(right, 104u);
}

INSTANTIATE_TEST_SUITE_P(Damage, LostFramingTest,
                         ::testing::Values(Loss{"TwoFailedStarts", 2, 0, 1},
                                           Loss{"ThreeFailedStarts", 3, 0, 2},
                                           Loss{"PulseOfTwoLongs", 0, 2, 1},
                                           Loss{"PulseOfThreeLongs", 0, 3, 2}),
                         [](const auto& info) { return info.param.Name; });

// A signal that fades before it goes: the frames just before the silence are read near the
// boundary, some bits on its wrong side. The doubt reaches back past them to two frames in a
// row read at full strength.
TEST(LostFraming, FramesFadingBeforeASilenceAreNotSure) {
  const std::vector<std::uint8_t> bytes = Bytes(120);
  std::vector<double> periods = PeriodsOf(bytes);
  const double boundary = (kShort + kLong) / 2;
  const double halfGap = (kLong - kShort) / 2;
  for (std::size_t f = 37; f < 40; ++f)
    for (std::size_t p = f * 9; p < f * 9 + 9; ++p) {
      const bool isLong = periods[p] == kLong;
      // The frame's second bit turned: a weak misreading.
      const bool turned = p == f * 9 + 2;
      periods[p] = boundary + ((isLong != turned) ? 0.55 : -0.55) * halfGap;
    }
  periods[40 * 9 + 4] = 3 * kLong;
  const std::vector<double> edges = EdgesOf(periods);
  const PulseTrain train(edges);
  const CopyFrames copy =
      ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);
  EXPECT_EQ(copy.Segments, 2);
  for (const Frame& frame : copy.Frames) {
    if (frame.Margin() > 0) {
      EXPECT_EQ(frame.Value, ByteOf(copy, frame, bytes)) << "frame at pulse " << frame.Pulse;
    }
  }
}

// Noise that split a pulse in a sliver and the rest: the reading joins them, and the bit is
// right but weak, no surer than a guess the other copy may overrule.
TEST(SplitPulse, IsJoinedAndHandedOnWeak) {
  const std::vector<std::uint8_t> bytes = Bytes(120);
  std::vector<double> periods = PeriodsOf(bytes);
  const std::size_t at = 40 * 9 + 1;  // byte 40's first bit
  const double sliver = 0.3 * kShort;
  periods.insert(periods.begin() + static_cast<std::ptrdiff_t>(at), sliver);
  periods[at + 1] -= sliver;
  const std::vector<double> edges = EdgesOf(periods);
  const PulseTrain train(edges);
  const CopyFrames copy =
      ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);
  ASSERT_EQ(copy.Frames.size(), bytes.size());
  EXPECT_EQ(copy.Segments, 1);
  const Frame& split = copy.Frames[40];
  EXPECT_EQ(split.Value, bytes[40]);
  EXPECT_GT(std::abs(split.Bits[0]), 0.0f);
  EXPECT_LT(std::abs(split.Bits[0]), Rules().Verdict.WeakMargin);
  for (std::size_t f = 0; f < bytes.size(); ++f) EXPECT_EQ(copy.Frames[f].Value, bytes[f]) << "frame " << f;
}

// Where a copy ends: at a run of short pulses no data holds. Before the frames the block
// should have, it takes a longer run: zero bytes whose start pulses wow squeezed short
// make runs of shorts too. And a recording that ends right after the last frame ends with
// the block's tail only where two shorts or more are left of it.
TEST(CopyEnd, ZeroBytesWithSqueezedStartsDoNotEndTheBlock) {
  std::vector<std::uint8_t> bytes = Bytes(120);
  bytes[50] = bytes[51] = 0x00;
  bytes[52] = 0x01;  // seven 0 bits more: 25 shorts in a row from byte 50's start
  std::vector<double> periods = PeriodsOf(bytes);
  periods[50 * 9] = periods[51 * 9] = kShort;
  const std::vector<double> edges = EdgesOf(periods);
  const PulseTrain train(edges);
  const CopyFrames copy =
      ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);
  EXPECT_EQ(copy.Segments, 1);
  ASSERT_EQ(copy.Frames.size(), bytes.size());
  for (std::size_t f = 0; f < bytes.size(); ++f) EXPECT_EQ(copy.Frames[f].Value, bytes[f]) << "frame " << f;
}

TEST(CopyEnd, TheRecordingEndsWithTheBlocksTailOnlyWithTwoShortsLeft) {
  for (const std::size_t shorts : {1, 2}) {
    const std::vector<std::uint8_t> bytes = Bytes(20);
    std::vector<double> periods = PeriodsOf(bytes);
    periods.insert(periods.end(), shorts, kShort);
    std::vector<double> edges{0};
    for (const double period : periods) edges.push_back(edges.back() + period);
    const PulseTrain train(edges);
    const CopyFrames copy =
        ReadCopyFrames(train, 0, train.Count(), {kShort, kLong, 0}, bytes.size(), true, CopyRole::First);
    EXPECT_EQ(copy.Frames.size(), bytes.size()) << shorts;
    EXPECT_EQ(copy.EndsAtGap, shorts == 2) << shorts;
  }
}

}  // namespace
}  // namespace tapirex::recovery
