// End-to-end decodes of recordings made by independent encoders, with the selections a
// person would make; the expected bytes are the images the recordings were made from.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include "common/file_bytes.h"
#include "common/temporary_folder.h"
#include "decoder/decode_run.h"
#include "intake/drop_handler.h"
#include "recording_report.h"

namespace tapirex::decoder {
namespace {

const std::filesystem::path kFixtures = TAPIREX_FIXTURES_DIR;
constexpr float kRest = 1e8f;  // a width that reaches past any recording's end

struct Press {
  std::int16_t Pass;
  float Left, Width;
  RunOutcome Expected;
};

struct FixtureCase {
  const char* Recording;
  const char* Image;  // the image the recording was made from
  bool Mzt;
  bool Reverse;
  std::vector<Press> Presses;
  // With Mzt: the .mzt equals the image. Without: _HED.dat and _DAT.dat of the last two
  // presses equal the image's first 128 bytes and the rest.
};

struct NoWindows : intake::DropTarget {
  explicit NoWindows(bool mzt) : Mzt(mzt) {}
  void SetViewWidths(float) override {}
  void Redraw() override {}
  bool MztMode() const override { return Mzt; }
  void SetPassButtons(bool, bool) override {}
  bool Mzt;
};

// The recording's file name and how it is read: hello_u8_22k_wav_Mzt.
std::string CaseName(const FixtureCase& c) {
  std::string name = std::filesystem::path(c.Recording).filename().string();
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name + (c.Mzt ? "_Mzt" : "_Dat") + (c.Reverse ? "Reversed" : "");
}

class FixtureDecode : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureDecode, GivesTheImageBytes) {
  const FixtureCase& c = GetParam();
  testing::TemporaryFolder folder;
  const auto recording = folder.Path() / std::filesystem::path(c.Recording).filename();
  std::filesystem::copy_file(kFixtures / c.Recording, recording);

  state::Module1 module;
  NoWindows windows(c.Mzt);
  const std::vector<std::string> files{recording.string()};
  ASSERT_TRUE(intake::HandleDrop(module, &files, windows));

  testing::RecordingReport report;
  report.Mzt = c.Mzt;
  std::int32_t errorPosition = 0;
  for (const Press& press : c.Presses) {
    DecodeSettings settings;
    settings.PassIndex = press.Pass;
    settings.SelLeft = press.Left;
    settings.SelWidth = press.Width;
    settings.Reverse = c.Reverse;
    EXPECT_EQ(RunDecoder(module, settings, report, errorPosition), press.Expected)
        << "pass " << press.Pass << " at " << press.Left;
  }

  const auto image = testing::ReadBytes(kFixtures / c.Image);
  const std::string base = module.BaseName;
  if (c.Mzt) {
    EXPECT_EQ(testing::ReadBytes(base + ".mzt"), image);
  } else if (c.Presses.back().Expected == RunOutcome::ChecksumOk) {
    EXPECT_EQ(testing::ReadBytes(base + "_HED.dat"),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 128));
    EXPECT_EQ(testing::ReadBytes(base + "_DAT.dat"),
              std::vector<std::uint8_t>(image.begin() + 128, image.end()));
  }
}

constexpr auto kOk = RunOutcome::ChecksumOk;
const std::vector<Press> kHello{{kInfoPass, 10000, 285000, kOk}, {kBodyPass, 295000, 229348, kOk}};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Recordings, FixtureDecode,
    ::testing::Values(
        FixtureCase{"hello_u8_22k.wav", "hello.mzf", false, false, kHello},
        FixtureCase{"hello_u8_22k.wav", "hello.mzf", true, false, kHello},
        FixtureCase{"hello_s16_44k_stereo.wav", "hello.mzf", false, false,
                    {{kInfoPass, 20000, 570000, kOk}, {kBodyPass, 590000, 458696, kOk}}},
        FixtureCase{"hello_noisy.wav", "hello.mzf", false, false, kHello},
        FixtureCase{"hello_inverted.wav", "hello.mzf", false, false, kHello},
        FixtureCase{"hello_quiet.wav", "hello.mzf", false, false,
                    {{kInfoPass, 10000, 285000, RunOutcome::TooFewBytes},
                     {kBodyPass, 295000, 229348, RunOutcome::TooFewBytes}}},
        FixtureCase{"hello_very_noisy.wav", "hello.mzf", false, false,
                    {{kInfoPass, 10000, 285000, kOk}, {kBodyPass, 295000, 229348, RunOutcome::DataError}}},
        FixtureCase{"two_programs.wav", "zeros.mzf", false, false,
                    {{kInfoPass, 10000, 285000, kOk},
                     {kBodyPass, 295000, 586000, kOk},
                     {kInfoPass, 881000, 285000, kOk},
                     {kBodyPass, 1166000, 175432, kOk}}},
        FixtureCase{"thirdparty/ram-check.wav", "thirdparty/ram-check.mzt", true, false,
                    {{kInfoPass, 0, 617000, kOk}, {kBodyPass, 617000, kRest, kOk}}},
        FixtureCase{"thirdparty/memory-dirtinizer.wav", "thirdparty/memory-dirtinizer.mzt", true, false,
                    {{kInfoPass, 0, 617000, kOk}, {kBodyPass, 617000, kRest, kOk}}},
        FixtureCase{"thirdparty/moonlander_v4.wav", "thirdparty/moonlander_v4.mzf", false, false,
                    {{kInfoPass, 0, 560000, RunOutcome::DataError},
                     {kBodyPass, 560000, kRest, RunOutcome::DataError}}},
        FixtureCase{"thirdparty/moonlander_v4.wav", "thirdparty/moonlander_v4.mzf", true, true,
                    {{kInfoPass, 0, 560000, kOk}, {kBodyPass, 560000, kRest, kOk}}},
        FixtureCase{"thirdparty/sd_bas_mz2000.wav", "thirdparty/sd_bas_mz2000.mzt", true, false,
                    {{kInfoPass, 0, 215000, kOk}, {kBodyPass, 215000, kRest, kOk}}}),
    [](const auto& info) { return CaseName(info.param); });
// clang-format on

}  // namespace
}  // namespace tapirex::decoder
