// Where a block's copies begin: the first right after the mark (with or without the long
// pulse some tapes put between), the second after the gap, whatever noise did to the gap,
// or where frames follow in step when damage took the gap.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/copy_finder.h"

namespace tapirex::recovery {
namespace {

constexpr double kShort = 12;
constexpr double kLong = 23;

// A block's pulses from the end of its mark on, built piece by piece, with where each
// copy's frames begin.
struct Pulses {
  std::vector<double> Periods;
  std::size_t FirstCopy = 0;
  std::size_t SecondCopy = 0;

  Pulses& Run(std::size_t n, double period) {
    Periods.insert(Periods.end(), n, period);
    return *this;
  }
  Pulses& Frames(const std::vector<std::uint8_t>& bytes, bool firstStartShort = false) {
    for (const std::uint8_t byte : bytes) {
      Periods.push_back(firstStartShort && byte == bytes.front() ? kShort : kLong);
      for (int bit = 7; bit >= 0; --bit) Periods.push_back((byte >> bit & 1) != 0 ? kLong : kShort);
    }
    return *this;
  }
  std::size_t At() const { return Periods.size(); }
  // The train looks into the edges it is given, so they are kept here.
  PulseTrain Train() {
    Edges = {0};
    for (const double period : Periods) Edges.push_back(Edges.back() + period);
    return PulseTrain(Edges);
  }

 private:
  std::vector<double> Edges;
};

// A body whose data begins with the train, at the pulses' nominal speed.
BlockLocation BodyAt(const PulseTrain& train) {
  BlockLocation location;
  location.Kind = BlockKind::Body;
  location.DataStart = 0;
  location.SearchEnd = train.Count();
  location.Timing = location.MeanTiming = {kShort, kLong, 0};
  return location;
}

std::vector<std::uint8_t> Bytes() {
  std::vector<std::uint8_t> bytes(40);
  bytes[0] = 0x05;  // leading 0 bits, as a gap's shorts
  for (std::size_t b = 1; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 37 + 11);
  return bytes;
}

enum class Gap { Steady, TwoLengthened, None, TooLong, NextLeader };

struct CopyCase {
  std::string Name;
  bool Separator;         // a long pulse between the mark and the first copy
  Gap Between;            // what lies between the copies
  bool SecondStartShort;  // the second copy's first start pulse written short
  bool SecondFound;
  bool BeginningLost;
};

class CopyFinderTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyFinderTest, FindsWhereEachCopyBegins) {
  const CopyCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = Bytes();
  Pulses pulses;
  pulses.Run(12, kShort);  // the end of the mark's shorts
  if (c.Separator) pulses.Run(1, kLong);
  pulses.FirstCopy = pulses.At();
  pulses.Frames(bytes);
  switch (c.Between) {
    case Gap::Steady: pulses.Run(256, kShort); break;
    case Gap::TwoLengthened:
      pulses.Run(60, kShort).Run(1, 1.6 * kShort).Run(90, kShort).Run(1, 1.6 * kShort).Run(100, kShort);
      break;
    case Gap::None: break;
    case Gap::TooLong: pulses.Run(2500, kShort); break;
    case Gap::NextLeader: pulses.Run(256, kShort).Run(40, kLong).Run(40, kShort); break;
  }
  pulses.SecondCopy = pulses.At();
  pulses.Frames(bytes, c.SecondStartShort).Run(300, kShort);
  const PulseTrain train = pulses.Train();
  const BlockLocation location = BodyAt(train);
  const std::size_t first = FirstCopyStart(train, location);
  EXPECT_EQ(first, pulses.FirstCopy);
  const CopyFrames frames =
      ReadCopyFrames(train, first, location.SearchEnd, location.Timing, bytes.size(), true, CopyRole::First);
  ASSERT_EQ(frames.Frames.size(), bytes.size());
  const std::optional<SecondCopyPlace> second = SecondCopyStart(train, location, frames);
  ASSERT_EQ(second.has_value(), c.SecondFound);
  if (!second) return;
  EXPECT_EQ(second->Start, pulses.SecondCopy);
  EXPECT_EQ(second->BeginningLost, c.BeginningLost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFinderTest,
    ::testing::Values(CopyCase{"AfterTheMark", false, Gap::Steady, false, true, false},
                      CopyCase{"AfterASeparator", true, Gap::Steady, false, true, false},
                      // Noise lengthened two of the gap's shorts past the boundary.
                      CopyCase{"GapBrokenTwice", false, Gap::TwoLengthened, false, true, false},
                      // The gap seems to run on through the short start and the 0 bits.
                      CopyCase{"SecondStartsShort", false, Gap::Steady, true, true, false},
                      CopyCase{"GapTaken", false, Gap::None, false, true, true},
                      CopyCase{"NextLeaderNotAGap", false, Gap::TooLong, false, false, false},
                      CopyCase{"NextMarkNotACopy", false, Gap::NextLeader, false, false, false}),
    [](const auto& info) { return info.param.Name; });

// Damage that took the end of the first copy, the gap and the beginning of the second: the
// first copy's reading found the framing again in the second copy's frames, which ran past
// the block's length. The second copy is read from there, its beginning lost.
TEST(SecondCopyAfterDamage, IsReadWhereTheFirstCopyFoundItsFraming) {
  const std::vector<std::uint8_t> bytes = Bytes();
  Pulses pulses;
  pulses.Run(12, kShort);
  pulses.FirstCopy = pulses.At();
  pulses.Frames(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 25));
  pulses.Run(1, 5 * kLong);  // a dropout
  for (int k = 0; k < 30; ++k) pulses.Run(1, k % 3 == 0 ? kLong : k % 3 == 1 ? 0.8 * kShort : 1.3 * kShort);
  pulses.Run(1, 5 * kLong);
  pulses.SecondCopy = pulses.At();
  pulses.Frames(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.end())).Run(300, kShort);
  const PulseTrain train = pulses.Train();
  const BlockLocation location = BodyAt(train);
  const CopyFrames first = ReadCopyFrames(train, pulses.FirstCopy, location.SearchEnd, location.Timing,
                                          bytes.size(), true, CopyRole::First);
  ASSERT_EQ(first.NextCopyStart, pulses.SecondCopy);
  EXPECT_EQ(first.Frames.size(), 25u);
  const std::optional<SecondCopyPlace> second = SecondCopyStart(train, location, first);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Start, pulses.SecondCopy);
  EXPECT_TRUE(second->BeginningLost);
}

}  // namespace
}  // namespace tapirex::recovery
