// The scan's report as every front end shows it: damage as ranges of image offsets, the
// reading each block came from, and the lines of the text report.

#include <gtest/gtest.h>

#include <vector>

#include "recovery/scan.h"
#include "recovery/scan_report.h"
#include "sharp_tape.h"

namespace tapirex::recovery {
namespace {

using testing::HeaderBytes;
using testing::SharpTape;

constexpr int kRate = 22050;

TEST(ScanReport, OffsetsBecomeTheirRuns) {
  struct Case {
    std::vector<std::size_t> Offsets;
    std::vector<ByteRange> Ranges;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{7}, {{7, 7}}},
      {{3, 4, 5}, {{3, 5}}},
      {{1, 3, 4, 9}, {{1, 1}, {3, 4}, {9, 9}}},
      {{0, 1, 127, 128}, {{0, 1}, {127, 128}}},
  };
  for (const Case& c : cases) EXPECT_EQ(RangesOf(c.Offsets), c.Ranges) << c.Offsets.size();
}

std::vector<std::uint8_t> BodyBytes(std::size_t n) {
  std::vector<std::uint8_t> body(n);
  for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return body;
}

ScanResult ScanTape(int bodyCopies, std::pair<double, bool> (*firstCopy)(std::size_t, bool)) {
  const auto clean = [](std::size_t, bool one) { return std::pair{1.0, one}; };
  SharpTape tape;
  tape.Block(HeaderBytes({'R', 'E', 'P'}, 100), true)
      .Block(BodyBytes(100), false, bodyCopies, firstCopy, clean);
  return ScanRecording(tape.Render(kRate), kRate);
}

// Twenty bytes of the body's first copy silenced.
std::pair<double, bool> Dropout(std::size_t bit, bool one) {
  return {bit >= 30 * 9 + 4 && bit < 50 * 9 ? SharpTape::kEdgeLost : 1.0, one};
}

TEST(ScanReport, AVerifiedBlockSaysWhereFromAndHasNoDamage) {
  const ScanResult scan = ScanTape(2, Dropout);
  ASSERT_EQ(scan.Programs.size(), 1u);
  const std::optional<BlockReport> body = ReportBlock(scan.Programs[0], BlockKind::Body, kRate);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->Source, "copy2");
  EXPECT_EQ(body->Status, "verified from the second copy");
  EXPECT_TRUE(body->Damaged.empty());
  EXPECT_EQ(body->DamagedCount, 0u);
  EXPECT_FALSE(body->FailurePosition);
  // The first copy lost twenty bytes: they rest on the second copy's checksum alone.
  EXPECT_EQ(BlockLine(body), "verified by one copy's checksum (MZ-700, 2 copies, from copy2)");
  EXPECT_EQ(ProgramLine(1, scan.Programs[0]),
            "1. \"REP\" attribute 01 size 64 load 1200 exec 1200: verified by one copy's checksum");
}

TEST(ScanReport, AFailedBlockGivesItsDamageAsImageRanges) {
  const ScanResult scan = ScanTape(1, Dropout);
  ASSERT_EQ(scan.Programs.size(), 1u);
  const std::optional<BlockReport> body = ReportBlock(scan.Programs[0], BlockKind::Body, kRate);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->Status, "failed");
  EXPECT_EQ(body->Source, "copy1");
  ASSERT_FALSE(body->Damaged.empty());
  // Only the bytes the dropout took, in image offsets (after the 128 header bytes).
  EXPECT_GE(body->Damaged.front().First, 128u + 20);
  EXPECT_LE(body->Damaged.back().Last, 128u + 51);
  std::size_t count = 0;
  for (const ByteRange& range : body->Damaged) count += range.Last - range.First + 1;
  EXPECT_EQ(body->DamagedCount, count);
  ASSERT_TRUE(body->FailurePosition && body->FailureSeconds);
  const std::string line = BlockLine(body);
  EXPECT_NE(line.find("bytes damaged at " + std::to_string(body->Damaged.front().First)), std::string::npos)
      << line;
  EXPECT_EQ(ProgramLine(1, scan.Programs[0]).substr(ProgramLine(1, scan.Programs[0]).size() - 12),
            "NOT VERIFIED");
  EXPECT_EQ(BlockLine(std::nullopt), "not found");
}

}  // namespace
}  // namespace tapirex::recovery
