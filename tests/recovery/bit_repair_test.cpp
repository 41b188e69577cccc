// A repair flips the least certain bits that make the checksum hold, and only when one set
// of flips of the smallest size does: the checksum counts 1 bits, so where two bits could
// each restore the count it cannot say which was wrong.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/bit_repair.h"
#include "recovery/checksum.h"
#include "recovery/recovery_rules.h"

namespace tapirex::recovery {
namespace {

// 40 bytes and their checksum, then byte 10's bit 0 (a 1) read as 0.
std::vector<std::uint8_t> BlockWithALostOne() {
  std::vector<std::uint8_t> block(40);
  for (std::size_t b = 0; b < block.size(); ++b) block[b] = static_cast<std::uint8_t>(b * 53 + 17) | 1u;
  const std::uint16_t checksum = ChecksumOf(block);
  block.push_back(static_cast<std::uint8_t>(checksum >> 8));
  block.push_back(static_cast<std::uint8_t>(checksum & 0xFF));
  block[10] &= 0xFE;
  return block;
}

struct RepairCase {
  std::string Name;
  std::vector<DoubtfulBit> Doubtful;
  bool Repaired;  // byte 10's bit 0 flipped back, and nothing else
};

class RepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, FlipsOnlyTheOneSetThatVerifies) {
  const std::optional<std::vector<DoubtfulBit>> repair = FindRepair(BlockWithALostOne(), GetParam().Doubtful);
  ASSERT_EQ(repair.has_value(), GetParam().Repaired);
  if (!repair) return;
  ASSERT_EQ(repair->size(), 1u);
  EXPECT_EQ((*repair)[0].Byte, 10u);
  EXPECT_EQ((*repair)[0].Bit, 0);
}

// Bits that are 1, whose flip lowers the count further: never a repair of a lost 1.
std::vector<DoubtfulBit> OnesFrom(std::size_t firstByte, std::size_t count, float margin) {
  std::vector<DoubtfulBit> bits;
  for (std::size_t b = firstByte; b < firstByte + count; ++b) bits.push_back({b, 0, margin});
  return bits;
}

std::vector<DoubtfulBit> With(std::vector<DoubtfulBit> bits, const DoubtfulBit& more) {
  bits.push_back(more);
  return bits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairTest,
    ::testing::Values(RepairCase{"TheLostBitAlone", {{10, 0, 0.1f}}, true},
                      // The lost bit among ones whose flip would lower the count further.
                      RepairCase{"AmongBitsThatCannotHelp", With(OnesFrom(20, 5, 0.2f), {10, 0, 0.1f}), true},
                      // Two zeros, either of which restores the count: the checksum cannot tell.
                      RepairCase{"TwoBitsWouldDo", {{10, 0, 0.1f}, {10, 2, 0.2f}}, false},
                      // More doubtful bits than are weighed: the least certain are, the lost one first.
                      RepairCase{
                          "TheLeastCertainAreWeighed",
                          With(OnesFrom(12, static_cast<std::size_t>(Rules().Verdict.RepairCandidates), 0.3f),
                               {10, 0, 0.05f}),
                          true}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
