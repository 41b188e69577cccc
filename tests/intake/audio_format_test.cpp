// Recordings in the containers and sample layouts people keep tapes in, made from a fixture
// with sox: lossless copies must give exactly the fixture's samples, lossy ones the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "intake/recording_loader.h"
#include "recovery/scan.h"
#include "state/module1.h"

namespace tapirex::intake {
namespace {

const std::string kFixtures = TAPIREX_FIXTURES_DIR "/";
const std::string kHello = kFixtures + "hello_u8_22k.wav";  // canonical 8-bit mono, 22050/s

struct FormatCase {
  std::string File;        // name of the copy; its extension chooses the container
  std::string SoxOptions;  // sample layout of the copy
  bool Lossless;
};

// clang-format off
const FormatCase kFormats[] = {
    {"hello.flac",          "",                          true},
    {"hello_24bit.flac",    "-b 24",                     true},
    {"hello.aiff",          "-b 16",                     true},
    {"hello.caf",           "",                          true},
    {"hello.au",            "",                          true},
    {"hello_float.w64",     "-e floating-point -b 32",   true},
    {"hello_rifx.wav",      "-B -e signed-integer -b 16", true},
    {"hello_stereo24.wav",  "-b 24 -c 2",                true},
    {"hello.ogg",           "",                          false},
    {"hello.mp3",           "-C 128",                    false},  // 128 kbit/s
};
// clang-format on

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::uint8_t> SamplesOf(const LoadedRecording& recording) {
  return {recording.WaveData.begin(),
          recording.WaveData.begin() + (recording.SampleCount - state::kWavHeaderLength)};
}

TEST(AudioFormats, EachCopyOfAFixtureLoadsAsTheFixture) {
  ASSERT_FALSE(std::string(TAPIREX_SOX).empty()) << "sox is needed (scripts/ensure-packages.sh installs it)";
  auto original = LoadRecording(kHello);
  ASSERT_TRUE(original) << original.Failure().Message;
  const std::vector<std::uint8_t> expected = SamplesOf(original.Value());
  const std::vector<std::uint8_t> image = testing::ReadBytes(kFixtures + "hello.mzf");

  testing::TemporaryFolder folder;
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.File);
    const std::string copy = (folder.Path() / c.File).string();
    const std::string command =
        std::string(TAPIREX_SOX) + " -q " + Quoted(kHello) + " " + c.SoxOptions + " " + Quoted(copy);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (needs libsox-fmt-all)";

    auto loaded = LoadRecording(copy);
    ASSERT_TRUE(loaded) << loaded.Failure().Message;
    const LoadedRecording& recording = loaded.Value();
    EXPECT_EQ(recording.Path, IntakePath::Converted);
    EXPECT_EQ(recording.SampleRate, 22050);
    EXPECT_TRUE(recording.Warnings.empty());
    ASSERT_EQ(recording.WaveData.size(),
              static_cast<std::size_t>(recording.SampleCount) + state::kZeroTailLength);
    if (c.Lossless) {
      EXPECT_EQ(SamplesOf(recording), expected);
    } else {
      const recovery::ScanResult scan = recovery::ScanRecording(SamplesOf(recording), recording.SampleRate);
      ASSERT_EQ(scan.Programs.size(), 1u);
      EXPECT_TRUE(scan.Programs[0].Verified());
      EXPECT_EQ(scan.Programs[0].Image(), image);
    }
  }
}

}  // namespace
}  // namespace tapirex::intake
