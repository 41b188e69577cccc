#pragma once

#include <cstdint>
#include <vector>

#include "state/module1.h"

namespace tapirex::testing {

// Builds 8-bit test signals pulse by pulse: a pulse is `lowSamples` samples at `Low`
// followed by `highSamples` at `High`. With the default levels and threshold 120 every
// pulse measures lowSamples + 60/140.
struct TapeSignal {
  std::uint8_t Low = 60;
  std::uint8_t High = 200;
  std::vector<std::uint8_t> Samples;

  TapeSignal& Silence(int samples) {
    Samples.insert(Samples.end(), static_cast<std::size_t>(samples), High);
    return *this;
  }
  TapeSignal& Pulse(int lowSamples, int highSamples) {
    Samples.insert(Samples.end(), static_cast<std::size_t>(lowSamples), Low);
    Samples.insert(Samples.end(), static_cast<std::size_t>(highSamples), High);
    return *this;
  }
  TapeSignal& Pulses(int count, int lowSamples, int highSamples) {
    for (int i = 0; i < count; ++i) Pulse(lowSamples, highSamples);
    return *this;
  }
  TapeSignal& Short(int count = 1) { return Pulses(count, 3, 3); }
  TapeSignal& Long(int count = 1) { return Pulses(count, 6, 6); }
  // A start pulse, then the eight bits, most significant first.
  TapeSignal& Byte(std::uint8_t value) {
    Long();
    for (int bit = 7; bit >= 0; --bit) (value >> bit & 1) ? Long() : Short();
    return *this;
  }
  // A block as a Sharp recorder writes it: leader, tape mark, the bytes, their checksum.
  TapeSignal& Block(const std::vector<std::uint8_t>& bytes, bool header) {
    const int mark = header ? 40 : 20;
    Short(200).Long(mark).Short(mark).Long();
    std::uint32_t ones = 0;
    for (const std::uint8_t b : bytes) {
      Byte(b);
      for (int bit = 0; bit < 8; ++bit) ones += b >> bit & 1;
    }
    Byte(static_cast<std::uint8_t>(ones >> 8)).Byte(static_cast<std::uint8_t>(ones));
    return Long().Short(20);
  }

  // The recording as the intake would lay it out.
  void LoadInto(state::Module1& module) const {
    module.WaveData = Samples;
    module.WaveData.resize(Samples.size() + state::kZeroTailLength, 0);
    module.SampleCount = static_cast<std::int32_t>(Samples.size()) + state::kWavHeaderLength;
  }
};

}  // namespace tapirex::testing
