/*
 * Counts the 1 bits of a block's data and compares the count's low 16 bits with the last two
 * bytes, high byte first: data FF 01 needs 00 09.
 */
#include "recovery/checksum.h"

#include <bit>

namespace tapirex::recovery {

std::uint32_t CountOnes(std::span<const std::uint8_t> bytes) {
  std::uint32_t ones = 0;
  for (const std::uint8_t b : bytes) ones += static_cast<std::uint32_t>(std::popcount(b));
  return ones;
}

bool ChecksumMatches(std::span<const std::uint8_t> block) {
  if (block.size() < 2) return false;
  const std::size_t n = block.size() - 2;
  const std::uint32_t stored = static_cast<std::uint32_t>(block[n]) << 8 | block[n + 1];
  return (CountOnes(block.first(n)) & 0xFFFF) == stored;
}

}  // namespace tapirex::recovery
