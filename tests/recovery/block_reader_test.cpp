// The block reader's use of a length known before the block is read: a verified header's
// size is a fact, and a body of another length never verifies; a damaged header's size is
// a hint, and the frames themselves may know better.

#include <gtest/gtest.h>

#include <vector>

#include "recovery/block_reader.h"
#include "recovery/edge_finder.h"
#include "sharp_tape.h"

namespace tapirex::recovery {
namespace {

using testing::SharpTape;

constexpr int kRate = 22050;

struct LengthCase {
  std::string Name;
  std::size_t Expected;  // the length given to the reader
  bool Certain;
  BlockStatus Status;
  std::size_t DataBytes;  // what it hands on
};

class BlockLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(BlockLengthTest, TheLengthGivenIsAFactOrAHint) {
  const LengthCase& c = GetParam();
  const std::vector<std::uint8_t> body = testing::PseudoRandomBytes(120, 5);
  SharpTape tape;
  tape.Block(body, false);
  const std::vector<std::uint8_t> samples = tape.Render(kRate);
  const EdgeTimes edges = FindEdges(samples, kRate);
  const PulseTrain train(edges.Rising);
  const std::vector<BlockLocation> blocks = FindBlocks(train, kRate);
  ASSERT_EQ(blocks.size(), 1u);
  const BlockResult read = ReadBlock(train, blocks[0], {c.Expected, c.Certain});
  EXPECT_EQ(read.Status, c.Status);
  EXPECT_EQ(read.Data.size(), c.DataBytes);
  if (read.Verified()) {
    EXPECT_EQ(read.Data, body);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockLengthTest,
    ::testing::Values(LengthCase{"RightAndCertain", 120, true, BlockStatus::Verified, 120},
                      LengthCase{"RightHint", 120, false, BlockStatus::Verified, 120},
                      LengthCase{"WrongHint", 100, false, BlockStatus::Verified, 120},
                      LengthCase{"WrongButCertain", 100, true, BlockStatus::Failed, 100}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tapirex::recovery
