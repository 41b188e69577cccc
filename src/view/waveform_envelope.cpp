/*
 * Reduces a wide waveform view to one vertical stroke per pixel column, using precomputed block
 * extremes to avoid reading every sample on a redraw. Build has to run on a recording first;
 * WaveformEnvelope then turns each column into an inclusive range of sample indices and asks Range
 * for its extremes. Range combines whole blocks with single samples at the ends. An empty
 * SampleRange is the neutral start for merging and also signals that a column found no samples.
 */
#include "view/waveform_envelope.h"

#include <algorithm>
#include <cmath>

#include "view/waveform_trace.h"

namespace tapirex::view {
namespace {

void Include(SampleRange& range, std::uint8_t sample) {
  range.Low = std::min(range.Low, sample);
  range.High = std::max(range.High, sample);
}

void Include(SampleRange& range, const SampleRange& other) {
  range.Low = std::min(range.Low, other.Low);
  range.High = std::max(range.High, other.High);
}

}  // namespace

void SampleRangeIndex::Build(std::span<const std::uint8_t> wave) {
  // Rounds up so that a partial last block gets an entry: 300 samples make 2 blocks, the second
  // covering 256 to 299.
  blocks_.assign((wave.size() + kBlockSamples - 1) / kBlockSamples, SampleRange{});
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const std::size_t end = std::min(wave.size(), (b + 1) * kBlockSamples);
    std::uint8_t low = 255, high = 0;
    for (std::size_t i = b * kBlockSamples; i < end; ++i) {
      low = std::min(low, wave[i]);
      high = std::max(high, wave[i]);
    }
    blocks_[b] = {low, high};
  }
}

SampleRange SampleRangeIndex::Range(std::span<const std::uint8_t> wave, std::int64_t first,
                                    std::int64_t last) const {
  SampleRange range;
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(wave.size()) - 1);
  if (first > last) return range;
  auto i = static_cast<std::size_t>(first);
  const auto end = static_cast<std::size_t>(last) + 1;
  // Compares block counts only. An index of another size is ignored and the samples are read one
  // by one, but changed samples in a wave of similar length go unnoticed until Build runs again.
  const bool indexed = blocks_.size() == (wave.size() + kBlockSamples - 1) / kBlockSamples;
  // For 100 to 600 this reads 100 to 255 singly, the next loop takes block 1 (256 to 511), and the
  // last loop reads 512 to 600.
  for (; i < end && (i % kBlockSamples != 0 || !indexed); ++i) Include(range, wave[i]);
  for (; i + kBlockSamples <= end; i += kBlockSamples) Include(range, blocks_[i / kBlockSamples]);
  for (; i < end; ++i) Include(range, wave[i]);
  return range;
}

std::vector<EnvelopeColumn> WaveformEnvelope(std::span<const std::uint8_t> wave,
                                             const SampleRangeIndex& index, std::int32_t sampleCount,
                                             float viewOffset, float viewWidth, int columns) {
  std::vector<EnvelopeColumn> strokes;
  if (columns <= 0 || !std::isfinite(viewWidth) || !std::isfinite(viewOffset) || viewWidth <= 0)
    return strokes;
  // The positions the plain trace would show: x = 1 up to the width and the recording's end.
  const double lastX = std::min(std::floor(static_cast<double>(viewWidth)), static_cast<double>(sampleCount));
  if (lastX < 1) return strokes;
  const double perColumn = SamplesPerColumn(viewWidth, columns);
  // Adds in double and, in the default rounding mode, takes halves to the even index.
  const auto nearest = [viewOffset](double x) {
    return static_cast<std::int64_t>(std::nearbyint(viewOffset + x));
  };
  const std::int64_t lastSample = std::min(nearest(lastX), static_cast<std::int64_t>(wave.size()) - 1);
  strokes.reserve(static_cast<std::size_t>(columns));
  std::int64_t previousLast = -1;
  for (int c = 0; c < columns; ++c) {
    const double from = std::max(1.0, c * perColumn);
    const double to = std::min(lastX, (c + 1) * perColumn);  // exclusive, but lastX itself counts
    if (from > lastX) break;
    const std::int64_t first = nearest(std::ceil(from));
    // With 10 positions per column, column 0 takes x = 1 to 9 and column 1 takes 10 to 19. A
    // column reaching beyond lastX ends at lastX instead.
    std::int64_t last = (c + 1) * perColumn > lastX ? nearest(lastX) : nearest(std::ceil(to) - 1);
    last = std::min(last, lastSample);
    // A column narrower than one position may contain no whole x; it gets no stroke, and
    // previousLast stays for the next column to join.
    if (last < first) continue;
    SampleRange range = index.Range(wave, first, last);
    if (previousLast >= 0 && previousLast < first)
      Include(range, index.Range(wave, previousLast, previousLast));
    previousLast = last;
    if (range.Empty()) break;
    // The y axis points down, so the highest sample gives the top: samples 100 to 200 become a
    // stroke from 55 to 155.
    strokes.push_back({c, kPlotHeight - range.High, kPlotHeight - range.Low});
  }
  return strokes;
}

}  // namespace tapirex::view
