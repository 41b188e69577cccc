// Every fixture recording, scanned with no settings, gives its images byte for byte.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "intake/recording_loader.h"
#include "recovery/scan.h"
#include "state/module1.h"

namespace tapirex::recovery {
namespace {

using testing::ReadBytes;

struct FixtureCase {
  std::string Recording;
  std::vector<std::string> Images;  // one per program, in tape order
};

class FixtureScanTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureScanTest, YieldsEveryImageExactly) {
  const std::string dir = TAPIREX_FIXTURES_DIR "/";
  auto loaded = intake::LoadRecording(dir + GetParam().Recording);
  ASSERT_TRUE(loaded.Ok()) << loaded.Failure().Message;
  const intake::LoadedRecording& recording = loaded.Value();
  const std::span<const std::uint8_t> samples(
      recording.WaveData.data(), static_cast<std::size_t>(recording.SampleCount - state::kWavHeaderLength));
  const ScanResult scan = ScanRecording(samples, recording.SampleRate);

  ASSERT_EQ(scan.Programs.size(), GetParam().Images.size());
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    const std::vector<std::uint8_t> expected = ReadBytes(dir + GetParam().Images[i]);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(scan.Programs[i].Verified()) << "program " << i;
    EXPECT_EQ(scan.Programs[i].Image(), expected) << "program " << i;
  }
}

std::string CaseName(const ::testing::TestParamInfo<FixtureCase>& info) {
  std::string name = info.param.Recording.substr(info.param.Recording.rfind('/') + 1);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureScanTest,
    ::testing::Values(FixtureCase{"hello_u8_22k.wav", {"hello.mzf"}},
                      FixtureCase{"hello_s16_44k_stereo.wav", {"hello.mzf"}},
                      FixtureCase{"hello_noisy.wav", {"hello.mzf"}},
                      FixtureCase{"hello_very_noisy.wav", {"hello.mzf"}},
                      FixtureCase{"hello_inverted.wav", {"hello.mzf"}},
                      FixtureCase{"hello_quiet.wav", {"hello.mzf"}},
                      FixtureCase{"two_programs.wav", {"basic.mzf", "zeros.mzf"}},
                      FixtureCase{"thirdparty/ram-check.wav", {"thirdparty/ram-check.mzt"}},
                      FixtureCase{"thirdparty/memory-dirtinizer.wav", {"thirdparty/memory-dirtinizer.mzt"}},
                      FixtureCase{"thirdparty/moonlander_v4.wav", {"thirdparty/moonlander_v4.mzf"}},
                      FixtureCase{"thirdparty/sd_bas_mz2000.wav", {"thirdparty/sd_bas_mz2000.mzt"}}),
    CaseName);

}  // namespace
}  // namespace tapirex::recovery
