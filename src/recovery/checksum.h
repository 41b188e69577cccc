#pragma once

#include <cstdint>
#include <span>

namespace tapirex::recovery {

// Number of 1 bits in `bytes`.
std::uint32_t CountOnes(std::span<const std::uint8_t> bytes);

// True when the last two of `block` hold the count of 1 bits of the bytes before them,
// modulo 65536, high byte first. A block shorter than its checksum never matches.
bool ChecksumMatches(std::span<const std::uint8_t> block);

}  // namespace tapirex::recovery
