#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tapirex::recovery {

// One bit of a block whose value is in doubt, with how sure its decision was.
struct DoubtfulBit {
  std::size_t Byte = 0;
  int Bit = 0;  // 7 = most significant
  float Margin = 0;
};

// Looks for the smallest set of doubtful bits whose flipping makes `block` (data, then its
// two checksum bytes) verify, among the least certain bits and with a bounded number of
// flips. Returns the flipped bits, or nothing when no such set exists or when more than
// one set of that size would verify (then the checksum cannot say which is right);
// `block` is not changed.
std::optional<std::vector<DoubtfulBit>> FindRepair(std::span<const std::uint8_t> block,
                                                   std::vector<DoubtfulBit> doubtful);

}  // namespace tapirex::recovery
