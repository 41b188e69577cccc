#include "view/waveform_envelope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "view/waveform_trace.h"

namespace tapirex::view {
namespace {

// A leader-like tone: three samples low, three high, over a zero tail.
std::vector<std::uint8_t> Tone(std::size_t samples) {
  std::vector<std::uint8_t> wave(samples + 44 + 255, 0);
  for (std::size_t i = 0; i < samples; ++i) wave[i] = (i / 3) % 2 ? 200 : 60;
  return wave;
}

std::vector<std::uint8_t> Noise(std::size_t samples) {
  std::vector<std::uint8_t> wave(samples + 44 + 255, 0);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < samples; ++i) {
    state = state * 1103515245u + 12345u;
    wave[i] = static_cast<std::uint8_t>(state >> 17);
  }
  return wave;
}

SampleRangeIndex IndexOf(const std::vector<std::uint8_t>& wave) {
  SampleRangeIndex index;
  index.Build(wave);
  return index;
}

TEST(WaveformEnvelope, AToneFillsEveryColumnFromItsLowToItsHigh) {
  // Picking one sample per step draws slabs or slow square waves at such widths; every
  // column of the envelope spans the tone's whole swing.
  const auto wave = Tone(100000);
  for (const float width : {4000.0f, 16000.0f, 99999.0f}) {
    const auto strokes = WaveformEnvelope(wave, IndexOf(wave), 100044, 0, width, 564);
    ASSERT_EQ(strokes.size(), 564u) << width;
    for (const EnvelopeColumn& stroke : strokes) {
      EXPECT_FLOAT_EQ(stroke.Top, 255 - 200) << width << " column " << stroke.Column;
      EXPECT_FLOAT_EQ(stroke.Bottom, 255 - 60) << width << " column " << stroke.Column;
    }
  }
}

TEST(WaveformEnvelope, EachColumnSpansItsOwnSamplesAndThePreviousColumnsLast) {
  const auto wave = Noise(50000);
  const SampleRangeIndex index = IndexOf(wave);
  struct Case {
    float Offset, Width;
    int Columns;
  } const cases[] = {
      {0, 40000, 564}, {1234, 3000, 564}, {0.5f, 2001, 1000}, {10, 1129, 564}, {777, 49000, 3200}};
  for (const Case& c : cases) {
    const auto strokes = WaveformEnvelope(wave, index, 50044, c.Offset, c.Width, c.Columns);
    ASSERT_FALSE(strokes.empty());
    const double perColumn = static_cast<double>(c.Width) / c.Columns;
    std::int64_t previousLast = -1;
    for (const EnvelopeColumn& stroke : strokes) {
      // Every sample one by one, without the block index.
      std::uint8_t low = 255, high = 0;
      std::int64_t last = -1;
      for (int x = 1; x <= static_cast<int>(c.Width); ++x) {
        if (static_cast<int>(std::floor(x / perColumn)) != stroke.Column) continue;
        const auto k = static_cast<std::int64_t>(std::nearbyint(c.Offset + x));
        low = std::min(low, wave[static_cast<std::size_t>(k)]);
        high = std::max(high, wave[static_cast<std::size_t>(k)]);
        last = k;
      }
      if (previousLast >= 0) {
        low = std::min(low, wave[static_cast<std::size_t>(previousLast)]);
        high = std::max(high, wave[static_cast<std::size_t>(previousLast)]);
      }
      previousLast = last;
      ASSERT_EQ(stroke.Top, 255 - high) << c.Width << " column " << stroke.Column;
      ASSERT_EQ(stroke.Bottom, 255 - low) << c.Width << " column " << stroke.Column;
    }
  }
}

TEST(WaveformEnvelope, StopsWhereThePlainTraceStops) {
  const auto wave = Tone(1000);  // 1299 elements
  // Right after a drop the view spans the recording and its header length.
  EXPECT_EQ(WaveformEnvelope(wave, IndexOf(wave), 1044, 0, 1045, 100).back().Column, 99);
  // The view reaches past the recording: columns beyond SampleCount stay empty.
  EXPECT_EQ(WaveformEnvelope(wave, IndexOf(wave), 1044, 0, 4000, 100).back().Column, 26);
  // Past the last element nothing is read.
  EXPECT_TRUE(WaveformEnvelope(wave, IndexOf(wave), 1044, 5000, 1045, 100).empty());
  EXPECT_TRUE(WaveformEnvelope({}, SampleRangeIndex{}, 0, 0, 8055, 564).empty());
}

TEST(SampleRangeIndex, RangesMatchAScanAcrossBlockEdges) {
  const auto wave = Noise(5000);
  const SampleRangeIndex index = IndexOf(wave);
  for (const auto& [first, last] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 0}, {0, 255}, {255, 256}, {1, 4000}, {512, 1023}, {-10, 3}, {5000, 9000}}) {
    SampleRange expected;
    for (std::int64_t i = std::max<std::int64_t>(first, 0);
         i <= std::min<std::int64_t>(last, static_cast<std::int64_t>(wave.size()) - 1); ++i) {
      expected.Low = std::min(expected.Low, wave[static_cast<std::size_t>(i)]);
      expected.High = std::max(expected.High, wave[static_cast<std::size_t>(i)]);
    }
    const SampleRange range = index.Range(wave, first, last);
    EXPECT_EQ(range.Low, expected.Low) << first << ".." << last;
    EXPECT_EQ(range.High, expected.High) << first << ".." << last;
  }
  // An index built for other samples is not trusted: the samples are scanned.
  const auto other = Noise(300);
  EXPECT_EQ(index.Range(other, 0, 299).High, IndexOf(other).Range(other, 0, 299).High);
}

}  // namespace
}  // namespace tapirex::view
