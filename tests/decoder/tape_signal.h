#pragma once

#include <cstdint>
#include <vector>

#include "state/module1.h"
#include "tape/block_pulses.h"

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
  TapeSignal& Pulses(const std::vector<tape::PulseKind>& kinds) {
    for (const tape::PulseKind kind : kinds) kind == tape::PulseKind::Long ? Long() : Short();
    return *this;
  }
  // A start pulse, then the eight bits, most significant first.
  TapeSignal& Byte(std::uint8_t value) {
    std::vector<tape::PulseKind> frame;
    tape::AppendFrame(frame, value);
    return Pulses(frame);
  }
  // A block as an MZ-700 writes it, one copy and a leader of only 200 pulses: leader, tape
  // mark, the bytes, their checksum, then a few shorts.
  TapeSignal& Block(const std::vector<std::uint8_t>& bytes, bool header) {
    const tape::FamilyGrammar machine = tape::GrammarOf(tape::Family::Mz700);
    tape::BlockGrammar grammar = header ? machine.Header : machine.Body;
    grammar.LeaderShorts = 200;
    std::vector<tape::PulseKind> pulses;
    tape::AppendBlock(pulses, bytes, grammar, 1);
    return Pulses(pulses).Short(20);
  }

  // The recording as the intake would lay it out.
  void LoadInto(state::Module1& module) const {
    module.WaveData = Samples;
    module.WaveData.resize(Samples.size() + state::kZeroTailLength, 0);
    module.SampleCount = static_cast<std::int32_t>(Samples.size()) + state::kWavHeaderLength;
  }
};

}  // namespace tapirex::testing
