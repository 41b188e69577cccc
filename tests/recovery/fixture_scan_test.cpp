// Every fixture recording, scanned with no settings, gives its images byte for byte.

#include <gtest/gtest.h>

#include "fixture_tape.h"
#include "recovery/scan.h"

namespace tapirex::recovery {
namespace {

using testing::FixtureTape;

class FixtureScanTest : public ::testing::TestWithParam<FixtureTape> {};

TEST_P(FixtureScanTest, YieldsEveryImageExactly) {
  const testing::LoadedTape tape = testing::LoadFixtureTape(GetParam());
  ASSERT_FALSE(tape.Samples.empty());
  const ScanResult scan = ScanRecording(tape.Samples, tape.Rate);

  ASSERT_EQ(scan.Programs.size(), tape.Images.size());
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    ASSERT_FALSE(tape.Images[i].empty());
    EXPECT_TRUE(scan.Programs[i].Verified()) << "program " << i;
    EXPECT_EQ(scan.Programs[i].Image(), tape.Images[i]) << "program " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureScanTest,
    ::testing::Values(FixtureTape{"hello_u8_22k.wav", {"hello.mzf"}},
                      FixtureTape{"hello_s16_44k_stereo.wav", {"hello.mzf"}},
                      FixtureTape{"hello_noisy.wav", {"hello.mzf"}},
                      FixtureTape{"hello_very_noisy.wav", {"hello.mzf"}},
                      FixtureTape{"hello_inverted.wav", {"hello.mzf"}},
                      FixtureTape{"hello_quiet.wav", {"hello.mzf"}},
                      FixtureTape{"two_programs.wav", {"basic.mzf", "zeros.mzf"}},
                      FixtureTape{"thirdparty/ram-check.wav", {"thirdparty/ram-check.mzt"}},
                      FixtureTape{"thirdparty/memory-dirtinizer.wav", {"thirdparty/memory-dirtinizer.mzt"}},
                      FixtureTape{"thirdparty/moonlander_v4.wav", {"thirdparty/moonlander_v4.mzf"}},
                      FixtureTape{"thirdparty/sd_bas_mz2000.wav", {"thirdparty/sd_bas_mz2000.mzt"}},
                      FixtureTape{"mzf2wav/conv_clean_44k_s16.wav", {"mzf2wav/screen_demo.mzf"}},
                      FixtureTape{"mzf2wav/fast_clean_22k_u8.wav", {"mzf2wav/screen_demo.mzf"}},
                      FixtureTape{"mzf2wav/conv_noisy_snr11.wav", {"mzf2wav/screen_demo.mzf"}}),
    [](const auto& info) { return testing::FixtureCaseName(info.param); });

}  // namespace
}  // namespace tapirex::recovery
