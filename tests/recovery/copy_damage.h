#pragma once

// Damage to one copy of a block that its checksum, a count of 1 bits, cannot see: the other
// copy of other bytes (a recording over it), and a long pulse moved past the next start bit
// (a dropout that ate a pulse beside a glitch that doubled another), which keeps the count.

#include <cstdint>
#include <random>
#include <vector>

#include "sharp_tape.h"
#include "tape/checksum.h"
#include "tape/format.h"

namespace tapirex::testing {

// A whole block, laid out as the tape's family does, whose copies hold the pulses `first`
// and `second` (start bits included, 9 per frame, checksum frames too; true for a long
// pulse).
inline SharpTape& BlockOfPulses(SharpTape& tape, bool header, const std::vector<bool>& first,
                                const std::vector<bool>& second) {
  const tape::FamilyGrammar machine = tape::GrammarOf(tape.Machine());
  const auto frames = [&tape](const std::vector<bool>& pulses) {
    for (const bool isLong : pulses) tape.Pulse(1, isLong);
  };
  tape.LeadIn(header);
  frames(first);
  tape.Longs(tape::kLongsAfterCopy);
  if (!second.empty()) {
    tape.Shorts((header ? machine.Header : machine.Body).CopyGapShorts);
    frames(second);
    tape.Longs(tape::kLongsAfterCopy);
  }
  return tape.Shorts(20).Silence(100000);
}

// The pulses of the frames of `bytes` and their checksum.
inline std::vector<bool> PulsesOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> all = bytes;
  const std::uint16_t checksum = tape::ChecksumOf(bytes);
  all.push_back(static_cast<std::uint8_t>(checksum >> 8));
  all.push_back(static_cast<std::uint8_t>(checksum & 0xFF));
  std::vector<bool> pulses;
  for (const std::uint8_t b : all)
    for (int p = 0; p < tape::kPulsesPerFrame; ++p) pulses.push_back(p == 0 || (b >> (8 - p) & 1) != 0);
  return pulses;
}

// `pulses` with one long pulse moved past the next start bit, either way, the start bits
// long as before: every frame keeps its count of 1 bits, and the bytes change.
inline std::vector<bool> MoveALong(const std::vector<bool>& pulses, std::mt19937& random) {
  constexpr std::size_t kFrame = tape::kPulsesPerFrame;
  const std::size_t frames = pulses.size() / kFrame;
  for (;;) {
    const std::size_t frame = random() % (frames - 3);
    const std::size_t start = (frame + 1) * kFrame;
    const std::size_t from = frame * kFrame + 1 + random() % (kFrame - 1);
    const std::size_t to = start + 1 + random() % (kFrame - 1);
    std::vector<bool> moved = pulses;
    if (random() % 2 == 0) {
      if (!pulses[from]) continue;
      for (std::size_t q = from; q < to; ++q) moved[q] = pulses[q + 1];
      moved[to] = true;
    } else {
      if (!pulses[to]) continue;
      for (std::size_t q = to; q > from; --q) moved[q] = pulses[q - 1];
      moved[from] = true;
    }
    if (moved[start] && moved != pulses) return moved;
  }
}

}  // namespace tapirex::testing
