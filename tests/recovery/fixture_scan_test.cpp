// Every fixture recording, scanned with no settings, gives its images byte for byte.

#include <gtest/gtest.h>

#include "fixture_tape.h"
#include "recovery/scan.h"

namespace tapirex::recovery {
namespace {

using testing::FixtureTape;

class FixtureScanTest : public ::testing::TestWithParam<FixtureTape> {};

void ExpectEveryImage(const ScanResult& scan, const testing::LoadedTape& tape) {
  ASSERT_EQ(scan.Programs.size(), tape.Images.size());
  for (std::size_t i = 0; i < scan.Programs.size(); ++i) {
    ASSERT_FALSE(tape.Images[i].empty());
    EXPECT_TRUE(scan.Programs[i].Verified()) << "program " << i;
    EXPECT_EQ(scan.Programs[i].Image(), tape.Images[i]) << "program " << i;
  }
}

// Both views of the recording: the 8-bit one the window's decoder reads, and the full
// resolution the command line scans.
TEST_P(FixtureScanTest, YieldsEveryImageExactly) {
  const testing::LoadedTape tape = testing::LoadFixtureTape(GetParam());
  ASSERT_FALSE(tape.Samples.empty());
  ASSERT_FALSE(tape.FullSamples.empty());
  {
    SCOPED_TRACE("full resolution");
    ExpectEveryImage(ScanRecording(tape.FullSamples, tape.Rate), tape);
  }
  if (GetParam().FullResolutionOnly) return;
  SCOPED_TRACE("8 bits");
  ExpectEveryImage(ScanRecording(tape.Samples, tape.Rate), tape);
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
                      FixtureTape{"mzf2wav/conv_noisy_snr11.wav", {"mzf2wav/screen_demo.mzf"}},
                      FixtureTape{"mzf2wav/conv_dropout_copy1.wav", {"mzf2wav/screen_demo.mzf"}},
                      FixtureTape{"mzf2wav/conv_inverted_quiet_s16.wav", {"mzf2wav/screen_demo.mzf"}, true}),
    [](const auto& info) { return testing::FixtureCaseName(info.param); });

// The parts of each block lie where the encoder put them, in order, each copy before the
// next block's leader.
TEST(BlockPlaces, FollowTheTapeLayout) {
  auto loaded = intake::LoadRecording(TAPIREX_FIXTURES_DIR "/two_programs.wav");
  ASSERT_TRUE(loaded.Ok());
  const intake::LoadedRecording& recording = loaded.Value();
  const std::span<const std::uint8_t> samples(
      recording.WaveData.data(), static_cast<std::size_t>(recording.SampleCount - state::kWavHeaderLength));
  const ScanResult scan = ScanRecording(samples, recording.SampleRate);
  ASSERT_EQ(scan.Programs.size(), 2u);
  // Leader and mark starts as the fixture's encoder reports them, in samples.
  const double expected[4][2] = {{11025, 231525}, {295885, 406135}, {882225, 1102725}, {1166770, 1277020}};
  const double shortPulse = 22050.0 / 2000;
  std::vector<const BlockResult*> blocks;
  for (const TapeProgram& program : scan.Programs) {
    ASSERT_TRUE(program.Header && program.Body);
    blocks.push_back(&*program.Header);
    blocks.push_back(&*program.Body);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockPlace& place = blocks[i]->Place;
    SCOPED_TRACE("block " + std::to_string(i));
    EXPECT_NEAR(place.Leader.Start, expected[i][0], 4 * shortPulse);
    EXPECT_NEAR(place.Mark.Start, expected[i][1], 2 * shortPulse);
    EXPECT_EQ(place.Leader.End, place.Mark.Start);
    EXPECT_EQ(place.Mark.End, place.FirstCopy.Start);
    EXPECT_LT(place.Mark.Start, place.Mark.End);
    ASSERT_TRUE(place.SecondCopy.has_value());
    EXPECT_LT(place.FirstCopy.Start, place.FirstCopy.End);
    EXPECT_LT(place.FirstCopy.End, place.SecondCopy->Start);
    EXPECT_LT(place.SecondCopy->Start, place.SecondCopy->End);
    // This fixture's encoder cuts every second copy short; the span ends with what is there
    // rather than running on through the gap after it.
    const double firstLength = place.FirstCopy.End - place.FirstCopy.Start;
    const double secondLength = place.SecondCopy->End - place.SecondCopy->Start;
    EXPECT_GT(secondLength, 0.4 * firstLength);
    EXPECT_LT(secondLength, 1.02 * firstLength);
    if (i + 1 < blocks.size()) {
      EXPECT_LT(place.SecondCopy->End, expected[i + 1][0]);
    }
    EXPECT_TRUE(blocks[i]->DamagedSpans.empty());
  }
}

}  // namespace
}  // namespace tapirex::recovery
