#pragma once

#include <cstdint>
#include <span>

namespace tapirex::tape {

// Number of 1 bits in `bytes`.
std::uint32_t CountOnes(std::span<const std::uint8_t> bytes);

// The block checksum of `bytes`: their 1 bits, modulo 65536.
std::uint16_t ChecksumOf(std::span<const std::uint8_t> bytes);

// True when the last two of `block` hold the checksum of the bytes before them, high byte
// first. A block shorter than its checksum never matches.
bool ChecksumMatches(std::span<const std::uint8_t> block);

}  // namespace tapirex::tape
