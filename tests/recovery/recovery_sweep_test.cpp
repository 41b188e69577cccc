// Points of the recovery sweep (bench/recovery has the whole of it): a 4 KB program through
// noise with one copy and with two, and at 0.1% of full scale in 16 bits. Each must come
// back byte for byte, and nothing wrong may be called verified, not even below the limit.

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
};

class RecoverySweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(RecoverySweepTest, ReadsTheProgramExactly) {
  static const testing::SweepProgram program = testing::MakeSweepProgram();
  Channel channel;
  channel.SnrDb = GetParam().SnrDb;
  channel.Peak = GetParam().Peak;
  channel.Bits = GetParam().Bits;
  constexpr int kSeeds = 2;
  const testing::PointResult result = testing::RunSweepPoint(program, GetParam().Copies, channel, kSeeds);
  EXPECT_EQ(result.Exact, kSeeds);
  EXPECT_EQ(result.FalseVerified, 0);
}

INSTANTIATE_TEST_SUITE_P(Points, RecoverySweepTest,
                         ::testing::Values(SweepCase{"OneCopyAt11dB", 1, 11, 0.5, 0},
                                           SweepCase{"TwoCopiesAt10dB", 2, 10, 0.5, 0},
                                           SweepCase{"ThousandthOfFullScaleIn16Bits", 1, 30, 0.001, 16}),
                         [](const auto& info) { return info.param.Name; });

// Just below the two-copy limit, where one seed leaves a merged reading with two
// compensating bit errors in a byte the second copy read surely: the block must fail, not
// verify.
TEST(RecoverySweep, NothingWrongVerifiesJustBelowTheTwoCopyLimit) {
  static const testing::SweepProgram program = testing::MakeSweepProgram();
  Channel channel;
  channel.SnrDb = 9;
  EXPECT_EQ(testing::RunSweepPoint(program, 2, channel, 5).FalseVerified, 0);
}

}  // namespace
}  // namespace tapirex::recovery
