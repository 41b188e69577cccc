#include "view/waveform_trace.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tapirex::view {
namespace {

// A recording of `samples` samples counting up from 0 (mod 256), with its zero tail.
std::vector<std::uint8_t> Ramp(std::int32_t samples) {
  std::vector<std::uint8_t> wave(static_cast<std::size_t>(samples) + 44 + 255, 0);
  for (std::int32_t i = 0; i < samples; ++i) wave[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return wave;
}

TEST(WaveformTrace, PicksEveryStepOnceTheViewIsWide) {
  const std::vector<std::uint8_t> wave = Ramp(100000);
  const std::int32_t sampleCount = 100044;
  struct Case {
    float Width;
    std::size_t Points;
    float SecondX;
  } const cases[] = {{2000, 2000, 2}, {4000, 2000, 3}, {2001, 2000, 2.0005f}, {10.5f, 10, 2}};
  for (const Case& c : cases) {
    const auto points = WaveformTrace(wave, sampleCount, 0, c.Width);
    ASSERT_EQ(points.size(), c.Points) << c.Width;
    EXPECT_FLOAT_EQ(points[0].X, 1);
    EXPECT_FLOAT_EQ(points[1].X, c.SecondX) << c.Width;
  }
}

TEST(WaveformTrace, PlotsTheSampleNearestOffsetPlusXAtX) {
  const std::vector<std::uint8_t> wave = Ramp(1000);
  const auto points = WaveformTrace(wave, 1044, 10.5f, 5);
  ASSERT_EQ(points.size(), 5u);
  // 10.5 + 1 = 11.5 rounds to 12, 12.5 to 12, 13.5 to 14: the offset moves the pick, not x.
  EXPECT_FLOAT_EQ(points[0].Y, 255 - 12);
  EXPECT_FLOAT_EQ(points[1].Y, 255 - 12);
  EXPECT_FLOAT_EQ(points[2].Y, 255 - 14);
  EXPECT_FLOAT_EQ(points[2].X, 3);
}

TEST(WaveformTrace, DrawsNothingWithoutRecordingOrBelowOneWidth) {
  EXPECT_TRUE(WaveformTrace({}, 0, 0, 8055).empty());
  const std::vector<std::uint8_t> wave = Ramp(100);
  EXPECT_TRUE(WaveformTrace(wave, 144, 0, 0.9f).empty());
}

TEST(WaveformTrace, EndsAtTheRecordingAndAtTheLastElement) {
  const std::vector<std::uint8_t> wave = Ramp(100);  // 399 elements
  // Right after a drop: W = SampleCount + 1 covers indexes 1 to SampleCount, the zero tail
  // from index 100 on drawn on the bottom edge.
  const auto afterDrop = WaveformTrace(wave, 144, 0, 145);
  ASSERT_EQ(afterDrop.size(), 144u);
  EXPECT_FLOAT_EQ(afterDrop.back().Y, 255);
  // Far past the end the trace stops at the last element instead of reading beyond it.
  const auto past = WaveformTrace(wave, 144, 300, 145);
  EXPECT_EQ(past.size(), 98u);  // indexes 301 to 398
}

TEST(ErrorWaveHeights, CentresThePositionAndFlipsUnderReverse) {
  const std::vector<std::uint8_t> wave = Ramp(1000);
  const auto plain = ErrorWaveHeights(wave, 500, false);
  ASSERT_EQ(plain.size(), 300u);
  EXPECT_FLOAT_EQ(plain[0].value(), 255 - (351 % 256));  // x = 1 is position - 149
  EXPECT_FLOAT_EQ(plain[149].value(), 255 - (500 % 256));
  EXPECT_FLOAT_EQ(plain[299].value(), 255 - (650 % 256));
  const auto reversed = ErrorWaveHeights(wave, 500, true);
  EXPECT_FLOAT_EQ(reversed[149].value(), 500 % 256);
}

TEST(ErrorWaveHeights, LeavesGapsOutsideTheRecording) {
  const std::vector<std::uint8_t> wave = Ramp(100);  // 399 elements
  const auto nearStart = ErrorWaveHeights(wave, 10, false);
  EXPECT_FALSE(nearStart[138].has_value());  // index -1
  EXPECT_TRUE(nearStart[139].has_value());   // index 0
  const auto pastEnd = ErrorWaveHeights(wave, 5000, false);
  for (const auto& height : pastEnd) EXPECT_FALSE(height.has_value());
}

}  // namespace
}  // namespace tapirex::view
