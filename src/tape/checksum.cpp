#include "tape/checksum.h"

#include <bit>

#include "tape/format.h"

namespace tapirex::tape {

std::uint32_t CountOnes(std::span<const std::uint8_t> bytes) {
  std::uint32_t ones = 0;
  for (const std::uint8_t b : bytes) ones += static_cast<std::uint32_t>(std::popcount(b));
  return ones;
}

std::uint16_t ChecksumOf(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(CountOnes(bytes) & 0xFFFF);
}

bool ChecksumMatches(std::span<const std::uint8_t> block) {
  if (block.size() < kChecksumLength) return false;
  const std::size_t n = block.size() - kChecksumLength;
  const auto stored = static_cast<std::uint16_t>(block[n] << 8 | block[n + 1]);
  return ChecksumOf(block.first(n)) == stored;
}

}  // namespace tapirex::tape
