#include <gtest/gtest.h>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "decoder/decode_run.h"
#include "decoder/recording_report.h"
#include "encoded_tape.h"
#include "recovery/scan.h"

namespace tapirex {
namespace {

struct RoundTrip {
  std::size_t BodyLength;
  tape::Family Family;
  bool Invert;
  int Bits;
  int Rate;
  encoder::PulseShape Shape;
};

std::string Describe(const RoundTrip& c) {
  return std::to_string(c.BodyLength) + " bytes, " + std::string(tape::FamilyName(c.Family)) +
         (c.Invert ? ", inverted, " : ", ") + std::to_string(c.Bits) + " bits, " + std::to_string(c.Rate) +
         "/s" + (c.Shape == encoder::PulseShape::Soft ? ", soft" : "");
}

// One decoder run with the dialog's default settings over `block`; returns the bytes of
// the file it wrote, or nothing when it did not verify.
std::optional<std::vector<std::uint8_t>> DecodeBlock(state::Module1& module,
                                                     const encoder::BlockPlacement& block,
                                                     const std::filesystem::path& folder) {
  decoder::DecodeSettings settings;
  settings.PassIndex = block.Header ? decoder::kInfoPass : decoder::kBodyPass;
  settings.SelLeft = static_cast<float>(block.Begin);
  settings.SelWidth = static_cast<float>(block.End - block.Begin);
  testing::RecordingReport report;
  std::int32_t errorPosition = 0;
  if (decoder::RunDecoder(module, settings, report, errorPosition) != decoder::RunOutcome::ChecksumOk)
    return std::nullopt;
  return testing::ReadBytes(folder / (block.Header ? "tape_HED.dat" : "tape_DAT.dat"));
}

// Every length from nothing to the largest body, in both families, both polarities, both
// sample sizes and several rates: the scan gives the image back byte for byte, and the
// window's decoder, run over each block as a person would select it, gives its bytes.
TEST(EncodeRoundTrip, ScanAndDecoderGiveTheImageBack) {
  using enum tape::Family;
  using encoder::PulseShape;
  const RoundTrip cases[] = {
      {0, Mz700, false, 16, 44100, PulseShape::Square},
      {0, Mz80B, true, 8, 22050, PulseShape::Square},
      {1, Mz700, true, 8, 22050, PulseShape::Square},
      {1, Mz80B, false, 16, 48000, PulseShape::Soft},
      {63, Mz700, false, 8, 48000, PulseShape::Soft},
      {63, Mz80B, true, 16, 44100, PulseShape::Square},
      {64, Mz700, true, 16, 22050, PulseShape::Soft},
      {64, Mz80B, false, 8, 44100, PulseShape::Square},
      {128, Mz700, false, 16, 22050, PulseShape::Square},
      {128, Mz80B, true, 8, 48000, PulseShape::Soft},
      {4000, Mz700, true, 16, 48000, PulseShape::Square},
      {4000, Mz80B, false, 16, 22050, PulseShape::Soft},
      {65535, Mz700, false, 8, 22050, PulseShape::Square},
      {65535, Mz80B, true, 16, 22050, PulseShape::Square},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(Describe(c));
    const tape::TapeImage image = testing::ProgramImage(c.BodyLength);
    encoder::RenderOptions options;
    options.Family = c.Family;
    options.Invert = c.Invert;
    options.Bits = c.Bits;
    options.SampleRate = c.Rate;
    options.Shape = c.Shape;
    const encoder::RenderedTape tape = encoder::RenderTape({&image, 1}, options);
    ASSERT_EQ(tape.Blocks.size(), 2u);
    intake::LoadedRecording loaded = testing::LoadedTape(tape);
    ASSERT_EQ(loaded.SampleRate, c.Rate);

    const auto samples = std::span<const std::uint8_t>(loaded.WaveData).first(tape.SampleCount());
    const recovery::ScanResult scan = recovery::ScanRecording(samples, loaded.SampleRate);
    ASSERT_EQ(scan.Programs.size(), 1u);
    EXPECT_TRUE(scan.Programs[0].Verified());
    EXPECT_EQ(scan.Programs[0].Image(), image.Bytes());

    testing::TemporaryFolder folder;
    state::Module1 module;
    module.WaveData = std::move(loaded.WaveData);
    module.SampleCount = loaded.SampleCount;
    module.BaseName = (folder.Path() / "tape").string();
    EXPECT_EQ(DecodeBlock(module, tape.Blocks[0], folder.Path()),
              std::vector<std::uint8_t>(image.Header.begin(), image.Header.end()));
    // A body of fewer than two bytes leaves the decoder fewer than the five it needs
    // (data, checksum and the stray frame after it) to call it a block at all.
    if (c.BodyLength >= 2) {
      EXPECT_EQ(DecodeBlock(module, tape.Blocks[1], folder.Path()), image.Body);
    }
  }
}

TEST(EncodeRoundTrip, SeveralImagesMakeOneTapeInTheirOrder) {
  const tape::TapeImage images[] = {testing::ProgramImage(300, "FIRST"), testing::ProgramImage(20, "SECOND")};
  encoder::RenderOptions options;
  options.SampleRate = 22050;
  options.GapSeconds = 2;
  const encoder::RenderedTape tape = encoder::RenderTape(images, options);
  ASSERT_EQ(tape.Blocks.size(), 4u);
  // The gap between the first body and the second header is silence of the length asked.
  EXPECT_NEAR(static_cast<double>(tape.Blocks[2].Begin - tape.Blocks[1].End), 2 * 22050, 2);
  const intake::LoadedRecording loaded = testing::LoadedTape(tape);
  const recovery::ScanResult scan =
      recovery::ScanRecording(std::span(loaded.WaveData).first(tape.SampleCount()), loaded.SampleRate);
  ASSERT_EQ(scan.Programs.size(), 2u);
  EXPECT_EQ(scan.Programs[0].Image(), images[0].Bytes());
  EXPECT_EQ(scan.Programs[1].Image(), images[1].Bytes());
}

TEST(EncodeRoundTrip, AFailedWriteLeavesNoFile) {
  testing::TemporaryFolder folder;
  const tape::TapeImage image = testing::ProgramImage(10);
  const auto path = folder.Path() / "missing" / "tape.wav";
  const auto written = encoder::WriteTapeWav(path.string(), {&image, 1}, {});
  ASSERT_FALSE(written);
  EXPECT_NE(written.Failure().Message.find(path.string()), std::string::npos);
  EXPECT_TRUE(testing::EntriesOf(folder.Path()).empty());
}

}  // namespace
}  // namespace tapirex
