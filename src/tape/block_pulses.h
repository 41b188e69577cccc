#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tape/family.h"

namespace tapirex::tape {

enum class PulseKind : std::uint8_t { Short, Long };

// Appends the pulses of one byte frame: a long start pulse, then the bits, most
// significant first.
void AppendFrame(std::vector<PulseKind>& pulses, std::uint8_t value);

// Appends the frames of `bytes` followed by their checksum.
void AppendFramesWithChecksum(std::vector<PulseKind>& pulses, std::span<const std::uint8_t> bytes);

// Appends one block as the machine's SAVE writes it: leader, tape mark, the longs after
// it, the frames of `bytes` with their checksum and a closing long; with two copies, the
// gap and the same frames, checksum and closing long again.
void AppendBlock(std::vector<PulseKind>& pulses, std::span<const std::uint8_t> bytes,
                 const BlockGrammar& grammar, int copies);

}  // namespace tapirex::tape
