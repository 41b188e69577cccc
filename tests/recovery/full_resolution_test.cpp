// Recordings read at their own resolution: what the 8-bit view would flatten, the scan
// still reads, from the same channel the rest of the program would choose.

#include "intake/full_resolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "impaired_recording.h"
#include "recovery/scan.h"
#include "sharp_tape.h"

namespace tapirex::recovery {
namespace {

using testing::SampleFormat;

// One fresh folder per process, so that two builds' runs never share files.
std::filesystem::path TempFile(const std::string& name) {
  static const testing::TemporaryFolder folder;
  return folder.Path() / name;
}

// A small program's tape as a signal of -1..1 peaking at `level`.
std::vector<double> ProgramSignal(const std::vector<std::uint8_t>& image, int rate, double level) {
  testing::SharpTape tape;
  const std::vector<std::uint8_t> header(image.begin(), image.begin() + 128);
  const std::vector<std::uint8_t> body(image.begin() + 128, image.end());
  tape.Block(header, true).Block(body, false);
  std::vector<double> signal;
  for (const std::uint8_t v : tape.Render(rate)) signal.push_back((v - 128) / 72.0 * level);
  return signal;
}

std::vector<std::uint8_t> SmallImage() {
  std::vector<std::uint8_t> image = testing::HeaderBytes({'Q', 'U', 'I', 'E', 'T'}, 300);
  for (int i = 0; i < 300; ++i) image.push_back(static_cast<std::uint8_t>(i * 29 + 3));
  return image;
}

struct QuietCase {
  std::string Name;
  SampleFormat Format;
  double Level;  // peak, as a fraction of full scale
};

class QuietRecordingTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietRecordingTest, ScansAtTheRecordingsOwnResolution) {
  const std::vector<std::uint8_t> image = SmallImage();
  const std::filesystem::path path = TempFile(GetParam().Name + ".wav");
  testing::WriteWav(path.string(), ProgramSignal(image, 44100, GetParam().Level), 44100, GetParam().Format);
  auto loaded = intake::LoadFullResolution(path.string());
  ASSERT_TRUE(loaded.Ok()) << loaded.Failure().Message;
  EXPECT_EQ(loaded.Value().SampleRate, 44100);
  const std::vector<float>& samples = loaded.Value().Samples;
  // The 8-bit view would round every sample to its centre.
  float peak = 0;
  for (const float v : samples) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.0f);
  EXPECT_LT(peak, 0.5f / 128);
  const ScanResult scan = ScanRecording(samples, loaded.Value().SampleRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  EXPECT_EQ(scan.Programs[0].Image(), image);
}

INSTANTIATE_TEST_SUITE_P(Formats, QuietRecordingTest,
                         ::testing::Values(QuietCase{"Thousandth16Bit", SampleFormat::S16, 0.001},
                                           QuietCase{"Thousandth24Bit", SampleFormat::S24, 0.001},
                                           QuietCase{"TenThousandthFloat", SampleFormat::F32, 0.0001}),
                         [](const auto& info) { return info.param.Name; });

TEST(FullResolutionTest, QuietInvertedSixteenBitFixtureGivesItsImage) {
  const std::string dir = TAPIREX_FIXTURES_DIR "/mzf2wav/";
  auto loaded = intake::LoadFullResolution(dir + "conv_inverted_quiet_s16.wav");
  ASSERT_TRUE(loaded.Ok()) << loaded.Failure().Message;
  const ScanResult scan = ScanRecording(loaded.Value().Samples, loaded.Value().SampleRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  EXPECT_EQ(scan.Programs[0].Image(), testing::ReadBytes(dir + "screen_demo.mzf"));
}

// A stereo 16-bit file: a loud left channel, a quiet right one.
std::filesystem::path StereoFile() {
  const std::filesystem::path path = TempFile("stereo.wav");
  std::vector<std::uint8_t> file = {
      'R', 'I', 'F',  'F',  0, 0, 0,    0,    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
      2,   0,   0x44, 0xAC, 0, 0, 0x10, 0xB1, 2,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
  const std::vector<std::int16_t> frames = {10000, 3, -10000, -3, 20000, 5, -20000, -5};
  for (const std::int16_t v : frames) {
    file.push_back(static_cast<std::uint8_t>(v & 0xFF));
    file.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b)
      file[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  put32(4, static_cast<std::uint32_t>(file.size() - 8));
  put32(40, static_cast<std::uint32_t>(frames.size() * 2));
  testing::WriteBytes(path, file);
  return path;
}

TEST(FullResolutionTest, ChoosesTheChannelAsTheIntakeDoes) {
  const std::filesystem::path path = StereoFile();
  struct Choice {
    intake::ChannelChoice Channel;
    float First;
  };
  for (const Choice& c : {Choice{intake::ChannelChoice::Best, 10000 / 32768.0f},
                          Choice{intake::ChannelChoice::Left, 10000 / 32768.0f},
                          Choice{intake::ChannelChoice::Right, 3 / 32768.0f}}) {
    auto loaded = intake::LoadFullResolution(path.string(), c.Channel);
    ASSERT_TRUE(loaded.Ok()) << loaded.Failure().Message;
    EXPECT_EQ(loaded.Value().SourceChannels, 2);
    ASSERT_EQ(loaded.Value().Samples.size(), 4u);
    EXPECT_FLOAT_EQ(loaded.Value().Samples[0], c.First);
  }
}

TEST(FullResolutionTest, EightBitFilesKeepTheirBytesAndFailuresNameTheFile) {
  auto loaded = intake::LoadFullResolution(TAPIREX_FIXTURES_DIR "/hello_u8_22k.wav");
  ASSERT_TRUE(loaded.Ok()) << loaded.Failure().Message;
  EXPECT_EQ(loaded.Value().SampleRate, 22050);
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(TAPIREX_FIXTURES_DIR "/hello_u8_22k.wav");
  ASSERT_EQ(loaded.Value().Samples.size(), bytes.size() - 44);
  for (std::size_t i = 0; i < 1000; ++i)
    EXPECT_FLOAT_EQ(loaded.Value().Samples[i] * 128 + 128, bytes[44 + i]) << "sample " << i;

  const std::string missing = TempFile("missing.wav").string();
  auto failed = intake::LoadFullResolution(missing);
  ASSERT_FALSE(failed.Ok());
  EXPECT_NE(failed.Failure().Message.find(missing), std::string::npos);
}

}  // namespace
}  // namespace tapirex::recovery
