#include <gtest/gtest.h>

#include "conditioning/amplifier.h"
#include "conditioning/smoothing_filter.h"

namespace tapirex::conditioning {
namespace {

state::Module1 RecordingOf(std::vector<std::uint8_t> samples) {
  state::Module1 module;
  module.SampleCount = static_cast<std::int32_t>(samples.size()) + state::kWavHeaderLength;
  module.WaveData = std::move(samples);
  module.WaveData.resize(module.WaveData.size() + state::kZeroTailLength, 0);
  return module;
}

TEST(SmoothingFilter, KernelRoundsHalvesToEven) {
  struct Case {
    std::uint8_t Left, Centre, Right, Expected;
  };
  // clang-format off
  const Case cases[] = {
      {0, 255, 0, 191},  // 191.25
      {255, 0, 0, 32},   // 31.875
      {0, 255, 255, 223},
      {0, 0, 4, 0},      // 0.5
      {0, 1, 6, 2},      // 1.5
      {0, 2, 8, 2},      // 2.5
      {77, 77, 77, 77},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto module = RecordingOf(std::vector<std::uint8_t>(40, 0));
    module.WaveData[10] = c.Left;
    module.WaveData[11] = c.Centre;
    module.WaveData[12] = c.Right;
    const auto before = module.WaveData;
    ASSERT_TRUE(SmoothSelection(module, 10, 12));  // writes 11 to 21, reads 10 to 22
    EXPECT_EQ(module.WaveData[11], c.Expected) << int{c.Left} << " " << int{c.Centre} << " " << int{c.Right};
    EXPECT_EQ(module.WaveData[10], before[10]) << "the left edge is read, never written";
  }
}

TEST(SmoothingFilter, WidthDecidesTheNumberOfWrittenSamples) {
  struct Case {
    float Width;
    int Written;  // -1: nothing happens
  };
  for (const Case c : {Case{9.99f, -1}, Case{10, 9}, Case{10.5f, 10}, Case{11.5f, 10}}) {
    auto module = RecordingOf(std::vector<std::uint8_t>(60, 0));
    for (std::size_t i = 0; i < 60; i += 2) module.WaveData[i] = 80;  // every sample changes
    const auto before = module.WaveData;
    EXPECT_EQ(SmoothSelection(module, 20, c.Width), c.Written >= 0);
    int written = 0;
    for (std::size_t i = 0; i < 60; ++i) written += module.WaveData[i] != before[i];
    EXPECT_EQ(written, std::max(c.Written, 0)) << c.Width;
  }
}

TEST(SmoothingFilter, HalfSampleStartWritesEveryOtherIndexTwice) {
  auto module = RecordingOf(std::vector<std::uint8_t>(60, 0));
  for (std::size_t i = 0; i < 60; ++i) module.WaveData[i] = static_cast<std::uint8_t>(4 * i);
  module.ViewOffset = 0.5f;
  SmoothSelection(module, 20, 10);  // start 20.5: rounds address 22, 22, 24, 24, ...
  // The later write to an index wins: it reads p, p and p + 2, giving 4p + 1.
  for (std::size_t i = 21; i <= 29; i += 2) EXPECT_EQ(module.WaveData[i], 4 * i) << i;
  for (std::size_t i = 22; i <= 28; i += 2) EXPECT_EQ(module.WaveData[i], 4 * i + 1) << i;
}

TEST(SmoothingFilter, SelectionsBeyondTheBufferAreClippedAndNoRecordingIsHarmless) {
  auto module = RecordingOf(std::vector<std::uint8_t>(20, 200));
  const auto size = module.WaveData.size();
  EXPECT_TRUE(SmoothSelection(module, -50, 1e9f));
  EXPECT_EQ(module.WaveData.size(), size);
  // The last element has no right neighbour and keeps its value.
  EXPECT_EQ(module.WaveData[size - 1], 0);
  state::Module1 empty;
  EXPECT_TRUE(SmoothSelection(empty, 0, 100));
  EXPECT_TRUE(empty.WaveData.empty());
}

TEST(Amplifier, ScalesAboutTheCentreAndClamps) {
  struct Case {
    float Gain;
    std::uint8_t In, Out;
  };
  // clang-format off
  const Case cases[] = {
      {100, 37, 37},  {0, 200, 127},  {200, 200, 255}, {200, 0, 0},    {200, 128, 129},
      {150, 128, 128}, {150, 126, 126}, {150, 129, 130}, {-100, 0, 254}, {-100, 255, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto module = RecordingOf(std::vector<std::uint8_t>(20, c.In));
    const auto range = AmplifierRangeFor(module, 0, 10, /*allData=*/false);
    ASSERT_TRUE(range);
    Amplify(module, *range, c.Gain);
    EXPECT_EQ(module.WaveData[5], c.Out) << "gain " << c.Gain << ", sample " << int{c.In};
  }
}

TEST(Amplifier, RangeOfSelectionOrWholeRecording) {
  auto module = RecordingOf(std::vector<std::uint8_t>(30, 100));
  EXPECT_FALSE(AmplifierRangeFor(module, 0, 9.9f, false));
  // Width 10 changes 11 samples, the right edge included.
  Amplify(module, *AmplifierRangeFor(module, 5, 10, false), 0);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(module.WaveData[i], i >= 5 && i <= 15 ? 127 : 100) << i;

  // All Data reaches SampleCount, into the zero tail: zeros become 64 at half gain.
  Amplify(module, *AmplifierRangeFor(module, 0, 0, true), 50);
  EXPECT_EQ(module.WaveData[30], 64);
  EXPECT_EQ(module.WaveData[74], 64);
  EXPECT_EQ(module.WaveData[75], 0);

  state::Module1 empty;
  EXPECT_FALSE(AmplifierRangeFor(empty, 0, 0, true));
  Amplify(empty, AmplifierRange{0, 100}, 50);  // no recording: nothing to touch
}

}  // namespace
}  // namespace tapirex::conditioning
