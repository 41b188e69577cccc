// Points of the recovery sweep (bench/recovery has the whole of it): a 4 KB program through
// noise with one copy and with two, at 0.1% of full scale in 16 bits, with a second of
// dropout (the noise going on) in either copy of the body or over the gap between them, and
// through flutter.
// Each must come back byte for byte, and nothing wrong may be called verified, not even
// below the limit.

#include <gtest/gtest.h>

#include <string>

#include "recovery_sweep.h"

namespace tapirex::recovery {
namespace {

using testing::Channel;

struct SweepCase {
  std::string Name;
  int Copies;
  double SnrDb;
  double Peak;  // full scale 1
  int Bits;     // 0: floats
  // The copy of the body (1 or 2) where a second drops out, from this share of it on; 0
  // for none.
  int DropoutInCopy = 0;
  double DropoutAt = 0.5;
  double FlutterDepth = 0;  // at 8 Hz
};

class RecoverySweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(RecoverySweepTest, ReadsTheProgramExactly) {
  static const testing::SweepProgram program = testing::MakeSweepProgram();
  Channel channel;
  channel.SnrDb = GetParam().SnrDb;
  channel.Peak = GetParam().Peak;
  channel.Bits = GetParam().Bits;
  channel.FlutterDepth = GetParam().FlutterDepth;
  if (const int copy = GetParam().DropoutInCopy; copy != 0) {
    channel.DropoutSeconds = 1;
    channel.DropoutStart = (copy == 1 ? program.BodyCopy1Seconds : program.BodyCopy2Seconds) +
                           program.BodyCopySeconds * GetParam().DropoutAt;
  }
  constexpr int kSeeds = 2;
  const testing::PointResult result = testing::RunSweepPoint(program, GetParam().Copies, channel, kSeeds);
  EXPECT_EQ(result.Exact, kSeeds);
  EXPECT_EQ(result.FalseVerified, 0);
}

INSTANTIATE_TEST_SUITE_P(Points, RecoverySweepTest,
                         ::testing::Values(SweepCase{"OneCopyAt11dB", 1, 11, 0.5, 0},
                                           SweepCase{"TwoCopiesAt10dB", 2, 10, 0.5, 0},
                                           // Beyond the edges alone: read from the pulses' shapes.
                                           SweepCase{"TwoCopiesAt8Point5dB", 2, 8.5, 0.5, 0},
                                           // Beyond the shapes too: read as the likeliest
                                           // sequence of pulses.
                                           SweepCase{"OneCopyAt8dB", 1, 8, 0.5, 0},
                                           SweepCase{"TwoCopiesAt7dB", 2, 7, 0.5, 0},
                                           SweepCase{"ThousandthOfFullScaleIn16Bits", 1, 30, 0.001, 16},
                                           SweepCase{"DropoutInCopy1At20dB", 2, 20, 0.5, 0, 1},
                                           SweepCase{"DropoutInCopy2At20dB", 2, 20, 0.5, 0, 2},
                                           // The end of the first copy, the gap and the
                                           // beginning of the second.
                                           SweepCase{"DropoutOverTheGapAt20dB", 2, 20, 0.5, 0, 1, 0.99},
                                           // The speed swings by 30 % within the mark and
                                           // every few bytes: marks and bits are judged
                                           // against the period followed locally.
                                           SweepCase{"FlutterOf30PercentAt8Hz", 1, 30, 0.5, 0, 0, 0.5, 0.3}),
                         [](const auto& info) { return info.param.Name; });

// Points below the two-copy limit where a wrong reading once passed the count of 1 bits:
// at 9 dB a combination with two compensating errors in a byte the second copy read
// surely, at 6 dB a combination of many weak bits whose errors cancelled. Such blocks must
// fail, not verify.
struct BelowLimitCase {
  std::string Name;
  double SnrDb;
  std::uint32_t FirstSeed;
  int Seeds;
};

class BelowLimitTest : public ::testing::TestWithParam<BelowLimitCase> {};

TEST_P(BelowLimitTest, NothingWrongVerifies) {
  static const testing::SweepProgram program = testing::MakeSweepProgram();
  Channel channel;
  channel.SnrDb = GetParam().SnrDb;
  const testing::PointResult result =
      testing::RunSweepPoint(program, 2, channel, GetParam().Seeds, GetParam().FirstSeed);
  EXPECT_EQ(result.FalseVerified, 0);
}

INSTANTIATE_TEST_SUITE_P(Points, BelowLimitTest,
                         ::testing::Values(BelowLimitCase{"TwoCopiesAt9dB", 9, 1, 5},
                                           BelowLimitCase{"TwoCopiesAt6dB", 6, 12, 1}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
