// What every stage of the scan makes of each fixture recording, compared with the trace
// checked in beside it: a change to any stage shows here, in the stage it changed, even
// where the images stay right. After a change meant to alter a stage, run
// scripts/update-stage-traces.sh and review the diff of tests/recovery/golden.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture_tape.h"
#include "recovery/stage_trace.h"

namespace tapirex::recovery {
namespace {

using testing::FixtureTape;

std::string GoldenPath(const FixtureTape& tape) {
  return TAPIREX_RECOVERY_GOLDEN_DIR "/" + testing::FixtureCaseName(tape) + ".txt";
}

class StageTraceTest : public ::testing::TestWithParam<FixtureTape> {};

TEST_P(StageTraceTest, MatchesTheCheckedInTrace) {
  const testing::LoadedTape tape = testing::LoadFixtureTape(GetParam());
  ASSERT_FALSE(tape.FullSamples.empty());
  const std::string trace = DescribeStages(tape.FullSamples, tape.Rate);
  const std::string path = GoldenPath(GetParam());
  if (std::getenv("TAPIREX_UPDATE_STAGE_TRACES") != nullptr) {
    std::ofstream(path, std::ios::binary) << trace;
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing: run scripts/update-stage-traces.sh";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(trace, golden.str()) << "the stages read " << GetParam().Recording << " differently than " << path
                                 << " says";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StageTraceTest,
    ::testing::Values(
        FixtureTape{"hello_u8_22k.wav", {}}, FixtureTape{"hello_s16_44k_stereo.wav", {}},
        FixtureTape{"hello_noisy.wav", {}}, FixtureTape{"hello_very_noisy.wav", {}},
        FixtureTape{"hello_inverted.wav", {}}, FixtureTape{"hello_quiet.wav", {}},
        FixtureTape{"two_programs.wav", {}}, FixtureTape{"thirdparty/ram-check.wav", {}},
        FixtureTape{"thirdparty/memory-dirtinizer.wav", {}}, FixtureTape{"thirdparty/moonlander_v4.wav", {}},
        FixtureTape{"thirdparty/sd_bas_mz2000.wav", {}}, FixtureTape{"mzf2wav/conv_clean_44k_s16.wav", {}},
        FixtureTape{"mzf2wav/fast_clean_22k_u8.wav", {}}, FixtureTape{"mzf2wav/conv_noisy_snr11.wav", {}},
        FixtureTape{"mzf2wav/conv_dropout_copy1.wav", {}},
        FixtureTape{"mzf2wav/conv_inverted_quiet_s16.wav", {}}),
    [](const auto& info) { return testing::FixtureCaseName(info.param); });

}  // namespace
}  // namespace tapirex::recovery
