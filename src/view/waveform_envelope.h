#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tapirex::view {

// The lowest and highest sample of a stretch; Low > High for an empty one.
struct SampleRange {
  std::uint8_t Low = 255;
  std::uint8_t High = 0;
  bool Empty() const { return Low > High; }
};

// The lowest and highest sample of every block of kBlockSamples, so that the range of a long
// stretch costs a few reads per block instead of one per sample: a wide view spans the whole
// recording on every redraw. Built from a recording and rebuilt whenever its samples change.
class SampleRangeIndex {
 public:
  static constexpr std::size_t kBlockSamples = 256;

  void Build(std::span<const std::uint8_t> wave);
  // The range of wave[first .. last], both inclusive, for the `wave` it was built from.
  SampleRange Range(std::span<const std::uint8_t> wave, std::int64_t first, std::int64_t last) const;

 private:
  std::vector<SampleRange> blocks_;
};

// One pixel column of the waveform view drawn as a vertical stroke from Top to Bottom, in
// the view's units (y = 255 - sample).
struct EnvelopeColumn {
  std::int32_t Column = 0;
  float Top = 0;
  float Bottom = 0;
};

// How many sample positions one pixel column covers.
inline double SamplesPerColumn(float viewWidth, int columns) {
  return columns > 0 ? static_cast<double>(viewWidth) / columns : 0;
}

// The view of `viewWidth` positions from `viewOffset` across `columns` pixel columns, drawn as
// each column's lowest to highest sample. Column c covers the positions x in
// [c * viewWidth / columns, (c + 1) * viewWidth / columns), each showing the sample nearest
// viewOffset + x, for the x from 1 up to the view width and the recording's end that the
// plain trace shows; a stroke also reaches the previous column's last sample so that the
// columns join. Meant for views with more than one sample per column; with one or fewer,
// the plain trace (WaveformTrace) shows every sample.
std::vector<EnvelopeColumn> WaveformEnvelope(std::span<const std::uint8_t> wave,
                                             const SampleRangeIndex& index, std::int32_t sampleCount,
                                             float viewOffset, float viewWidth, int columns);

}  // namespace tapirex::view
