// Selections no mouse can make (NaN, infinities, starts far outside the recording, widths
// beyond any index) given to the filter, the amplifier and the decoder: they must change
// nothing outside WaveData, never resize it, and never reach undefined behaviour (the
// sanitizer build checks float-to-integer conversions and integer overflow here).

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "conditioning/amplifier.h"
#include "conditioning/smoothing_filter.h"
#include "decoder/decode_run.h"
#include "decoder/recording_report.h"
#include "state/module1.h"

namespace tapirex::stress {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Selection {
  float ViewOffset;
  float Left;
  float Width;
};

// clang-format off
const Selection kHostileSelections[] = {
    {0, kNaN, 100},          {0, 10, kNaN},           {kNaN, 0, 100},
    {0, kInfinity, 100},     {0, -kInfinity, 100},    {0, 0, kInfinity},
    {0, -1e30f, 1e31f},      {0, 1e30f, 1e30f},       {1e30f, 0, 100},
    {0, -3e9f, 3e9f},        {0, -2.5e9f, 2.2e9f},    {0, -1e17f, 2e17f},
    {0, -50, 100},           {0, 90, 1e9f},           {3e38f, 3e38f, 3e38f},
};
// clang-format on

state::Module1 Recording() {
  state::Module1 module;
  module.WaveData.assign(200 + state::kZeroTailLength, 0);
  for (std::size_t i = 0; i < 200; ++i) module.WaveData[i] = static_cast<std::uint8_t>(i % 7 * 30);
  module.SampleCount = 200 + state::kWavHeaderLength;
  return module;
}

TEST(HostileSelection, FilterAndAmplifierStayInsideWaveData) {
  for (const Selection& s : kHostileSelections) {
    SCOPED_TRACE(::testing::Message() << s.ViewOffset << " " << s.Left << " " << s.Width);
    state::Module1 module = Recording();
    module.ViewOffset = s.ViewOffset;
    conditioning::SmoothSelection(module, s.Left, s.Width);
    if (auto range = conditioning::AmplifierRangeFor(module, s.Left, s.Width, false))
      conditioning::Amplify(module, *range, 150);
    EXPECT_EQ(module.WaveData.size(), 200u + state::kZeroTailLength);
  }
}

TEST(HostileSelection, FilterAndAmplifierBeforeTheFirstLoadDoNothing) {
  for (const Selection& s : kHostileSelections) {
    state::Module1 module;
    module.ViewOffset = s.ViewOffset;
    conditioning::SmoothSelection(module, s.Left, s.Width);
    for (const bool allData : {false, true})
      if (auto range = conditioning::AmplifierRangeFor(module, s.Left, s.Width, allData))
        conditioning::Amplify(module, *range, 150);
    EXPECT_TRUE(module.WaveData.empty());
  }
}

TEST(HostileSelection, DecoderRunsEndQuietlyWithoutWriting) {
  for (const Selection& s : kHostileSelections) {
    SCOPED_TRACE(::testing::Message() << s.ViewOffset << " " << s.Left << " " << s.Width);
    state::Module1 module = Recording();
    module.ViewOffset = s.ViewOffset;
    module.BaseName = "/nonexistent-tapirex-stress/recording";
    decoder::DecodeSettings settings;
    settings.SelLeft = s.Left;
    settings.SelWidth = s.Width;
    testing::RecordingReport report;
    std::int32_t errorPosition = 0;
    const decoder::RunOutcome outcome = decoder::RunDecoder(module, settings, report, errorPosition);
    EXPECT_TRUE(outcome == decoder::RunOutcome::WindowTooShort ||
                outcome == decoder::RunOutcome::TooFewBytes);
    EXPECT_TRUE(report.Files.empty());
    EXPECT_TRUE(report.Failures.empty());
  }
}

}  // namespace
}  // namespace tapirex::stress
