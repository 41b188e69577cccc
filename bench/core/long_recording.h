#pragma once

#include <cstdint>
#include <vector>

#include "decoder/tape_signal.h"

namespace tapirex::bench {

// The test signal's pulses (3 and 6 samples low, as many high) are about right for 22050
// samples per second; repeating every sample 2 times suits 44100/s.
inline constexpr int kRepeatFor22050 = 1;
inline constexpr int kRepeatFor44100 = 2;

// A header block and a body block of `bodyBytes` pseudo-random bytes, each framed as a
// recorder writes it, in 8-bit unsigned samples.
struct TapeRecording {
  std::vector<std::uint8_t> Samples;
  std::int32_t BodyStart = 0;  // sample index where the body's leader begins
};

inline TapeRecording MakeTapeRecording(std::size_t bodyBytes, int repeat) {
  std::vector<std::uint8_t> header(128, 0);
  header[0] = 0x01;
  header[0x12] = static_cast<std::uint8_t>(bodyBytes);
  header[0x13] = static_cast<std::uint8_t>(bodyBytes >> 8);
  std::vector<std::uint8_t> body(bodyBytes);
  std::uint32_t state = 12345;
  for (auto& b : body) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }

  testing::TapeSignal signal;
  signal.Silence(1000).Block(header, true).Silence(2000);
  const std::size_t bodyStart = signal.Samples.size();
  signal.Block(body, false).Silence(1000);

  TapeRecording recording;
  recording.BodyStart = static_cast<std::int32_t>(bodyStart) * repeat;
  recording.Samples.reserve(signal.Samples.size() * static_cast<std::size_t>(repeat));
  for (const std::uint8_t v : signal.Samples) recording.Samples.insert(recording.Samples.end(), repeat, v);
  return recording;
}

}  // namespace tapirex::bench
