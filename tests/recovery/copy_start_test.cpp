// Where a copy's frames begin, on clean tapes whose bytes make a wrong start look right.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/scan.h"
#include "sharp_tape.h"

namespace tapirex::recovery {
namespace {

using testing::HeaderBytes;
using testing::SharpTape;

struct StartCase {
  std::string Name;
  std::vector<std::uint8_t> Body;
};

// A name of letters whose lowest bit is 1, then the 0x0D fill, frames in step one pulse
// early for as long as the probe looks: the long pulse after the mark then seems to be the
// first start pulse.
class CopyStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(CopyStartTest, ACleanTapeReadsFromItsFirstCopy) {
  const StartCase& c = GetParam();
  const std::vector<std::uint8_t> name(c.Name.begin(), c.Name.end());
  SharpTape tape;
  tape.Block(HeaderBytes(name, static_cast<std::uint16_t>(c.Body.size())), true).Block(c.Body, false);
  const ScanResult scan = ScanRecording(tape.Render(22050), 22050);
  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Header && program.Body);
  EXPECT_EQ(program.Header->Status, BlockStatus::Verified);
  EXPECT_EQ(program.Body->Status, BlockStatus::Verified);
  EXPECT_EQ(program.Header->CopiesDiffer, 0u);
  EXPECT_EQ(program.Body->Data, c.Body);
}

std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> body(n);
  for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return body;
}

INSTANTIATE_TEST_SUITE_P(Names, CopyStartTest,
                         ::testing::Values(StartCase{"GAME", Counting(64)}, StartCase{"SAME", Counting(64)},
                                           StartCase{"TAPE", Counting(64)},
                                           // Odd bytes all through the body as well.
                                           StartCase{"GAME", std::vector<std::uint8_t>(300, 0xFF)},
                                           StartCase{"MACE", std::vector<std::uint8_t>(300, 0x0D)}),
                         [](const auto& info) { return info.param.Name + std::to_string(info.index); });

// Some encoders write the second copy's first start pulse short, so the gap's shorts seem
// to run on through the first byte's leading 0 bits; that byte ending in a 1 then reads
// like a separating long with the frames in step one byte later. The header's attribute
// 01 is such a byte on every tape.
class ShortSecondStartTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(ShortSecondStartTest, BothCopiesAgree) {
  std::vector<std::uint8_t> body = Counting(64);
  body[0] = GetParam();
  const auto clean = [](std::size_t, bool one) { return std::pair{1.0, one}; };
  const auto shortStart = [](std::size_t bit, bool one) { return std::pair{1.0, bit != 0 && one}; };
  SharpTape tape;
  tape.Block(HeaderBytes({'G', 'A', 'M', 'E'}, static_cast<std::uint16_t>(body.size())), true, 2, clean,
             shortStart)
      .Block(body, false, 2, clean, shortStart);
  const ScanResult scan = ScanRecording(tape.Render(22050), 22050);
  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Header && program.Body);
  for (const BlockResult* block : {&*program.Header, &*program.Body}) {
    EXPECT_EQ(block->Status, BlockStatus::Verified);
    EXPECT_EQ(block->Evidence, EvidenceLevel::CopiesAgree);
    EXPECT_EQ(block->CopiesDiffer, 0u);
  }
  EXPECT_EQ(program.Body->Data, body);
}

INSTANTIATE_TEST_SUITE_P(FirstBytes, ShortSecondStartTest, ::testing::Values(0x01, 0x03, 0x10, 0x40, 0x81),
                         [](const auto& info) {
                           const char* digits = "0123456789abcdef";
                           return std::string("first_byte_") + digits[info.param >> 4] +
                                  digits[info.param & 0xF];
                         });

}  // namespace
}  // namespace tapirex::recovery
