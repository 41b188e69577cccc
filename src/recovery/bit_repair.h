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

// A change to one byte of a block that its checksum, a mere count of 1 bits, may not see:
// a doubtful bit flipped, or two neighbouring bits of opposite values swapped (the edge
// between their pulses moved, the one pulse grew as much as the other shrank).
struct DoubtfulChange {
  std::size_t Byte = 0;
  std::uint8_t Mask = 0;  // the bits it flips
  float Margin = 0;       // how sure the reading it changes was
};

// Looks for the smallest set of doubtful bits whose flipping makes `block` (data, then its
// two checksum bytes) verify, among the least certain bits and with a bounded number of
// flips. Returns the flipped bits, or nothing when no such set exists or when more than
// one set of that size would verify (then the checksum cannot say which is right);
// `block` is not changed.
std::optional<std::vector<DoubtfulBit>> FindRepair(std::span<const std::uint8_t> block,
                                                   std::vector<DoubtfulBit> doubtful);

// For a `block` that verifies: whether some set of at most as many of `changes` as a
// repair would make (no two touching the same bit) verifies as well. Then the checksum
// cannot tell this reading from that one. Also true when there are more changes than a
// repair would weigh: no other reading is ruled out then.
bool AnotherReadingVerifies(std::span<const std::uint8_t> block, std::vector<DoubtfulChange> changes);

}  // namespace tapirex::recovery
