// A program's header and body together: what makes a header plausible, when the program
// is verified, which bytes of its image are in doubt.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/tape_program.h"
#include "sharp_tape.h"

namespace tapirex::recovery {
namespace {

using testing::HeaderBytes;

struct HeaderCase {
  std::string Name;
  std::vector<std::uint8_t> Header;
  bool Plausible;
};

std::vector<std::uint8_t> WithAttribute(std::uint8_t attribute) {
  std::vector<std::uint8_t> header = HeaderBytes({'A'}, 10);
  header[tape::kAttributeOffset] = attribute;
  return header;
}

std::vector<std::uint8_t> NameOfLength(std::size_t length) {
  std::vector<std::uint8_t> header = HeaderBytes(std::vector<std::uint8_t>(length, 'N'), 10);
  return header;
}

class PlausibleHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PlausibleHeaderTest, AsAMachineWritesThem) {
  EXPECT_EQ(PlausibleHeader(GetParam().Header), GetParam().Plausible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlausibleHeaderTest,
    ::testing::Values(HeaderCase{"MachineCode", WithAttribute(0x01), true},
                      HeaderCase{"HighestAttribute", WithAttribute(0x7F), true},
                      HeaderCase{"NoAttribute", WithAttribute(0x00), false},
                      HeaderCase{"TopBitSet", WithAttribute(0x80), false},
                      // The terminator may be the name field's last byte, not beyond it.
                      HeaderCase{"LongestName", NameOfLength(tape::kNameLength - 1), true},
                      HeaderCase{"UnterminatedName", NameOfLength(tape::kNameLength), false},
                      HeaderCase{"ShortBlock", std::vector<std::uint8_t>(127, 0x01), false}),
    [](const auto& info) { return info.param.Name; });

BlockResult Block(BlockStatus status, std::vector<std::uint8_t> data, std::vector<std::size_t> damaged = {}) {
  BlockResult block;
  block.Status = status;
  block.Data = std::move(data);
  block.DamagedOffsets = std::move(damaged);
  return block;
}

TEST(TapeProgram, VerifiedOnlyWithBothBlocksAndTheBodyAsLongAsTheHeaderSays) {
  TapeProgram program;
  program.Header = Block(BlockStatus::Verified, HeaderBytes({'P'}, 4));
  program.Fields = ParseHeader(program.Header->Data);
  EXPECT_FALSE(program.Verified());  // no body
  program.Body = Block(BlockStatus::Repaired, {1, 2, 3, 4});
  EXPECT_TRUE(program.Verified());
  program.Body->Data.push_back(5);
  EXPECT_FALSE(program.Verified());
  program.Body->Data.pop_back();
  program.Header->Data[tape::kAttributeOffset] = 0;
  EXPECT_FALSE(program.Verified());
  program.Header->Data[tape::kAttributeOffset] = 1;
  program.Header->Status = BlockStatus::Failed;
  EXPECT_FALSE(program.Verified());
}

TEST(TapeProgram, DamagedOffsetsAreThoseOfTheImage) {
  TapeProgram program;
  program.Body = Block(BlockStatus::Failed, {1, 2, 3, 4}, {1, 3, 4});
  // No header: all of it in doubt, and the body's offsets after it (the checksum's left out).
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < tape::kHeaderLength; ++i) expected.push_back(i);
  expected.push_back(tape::kHeaderLength + 1);
  expected.push_back(tape::kHeaderLength + 3);
  EXPECT_EQ(program.DamagedImageOffsets(), expected);
  EXPECT_EQ(program.Image().size(), tape::kHeaderLength + 4);

  program.Header = Block(BlockStatus::Failed, HeaderBytes({'P'}, 4), {2, 130});
  program.Body->Status = BlockStatus::Verified;
  EXPECT_EQ(program.DamagedImageOffsets(), std::vector<std::size_t>{2});
  program.Header->Status = BlockStatus::Verified;
  EXPECT_TRUE(program.DamagedImageOffsets().empty());
}

}  // namespace
}  // namespace tapirex::recovery
