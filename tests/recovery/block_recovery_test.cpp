// Tapes built pulse by pulse, damaged on purpose: what the scan makes of each copy, how it
// falls back, merges and repairs, and that nothing unverified is called verified.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recovery/scan.h"
#include "sharp_tape.h"

namespace tapirex::recovery {
namespace {

using testing::HeaderBytes;
using testing::SharpTape;

constexpr int kRate = 22050;

std::vector<std::uint8_t> BodyBytes(std::size_t n) {
  std::vector<std::uint8_t> body(n);
  for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return body;
}

using DamageFn = std::pair<double, bool> (*)(std::size_t, bool);

std::pair<double, bool> Clean(std::size_t, bool one) { return {1.0, one}; }
// Bit 3 of byte 5 read the wrong way round with full confidence.
std::pair<double, bool> StrongFlipByte5(std::size_t bit, bool one) {
  return {1.0, bit == 5 * 9 + 3 ? !one : one};
}
// A 0 bit read as 1 with full confidence in two bytes of either copy: each copy fails,
// and of the ways to take the four bytes where they surely differ from one copy or the
// other only the right one passes the count of 1 bits.
std::pair<double, bool> StrongFlipsBytes5And9(std::size_t bit, bool one) {
  return {1.0, bit == 5 * 9 + 3 || bit == 9 * 9 + 3 ? !one : one};
}
std::pair<double, bool> StrongFlipsBytes20And30(std::size_t bit, bool one) {
  return {1.0, bit == 20 * 9 + 4 || bit == 30 * 9 + 7 ? !one : one};
}
// A pulse just across the boundary: wrong, but with hardly any margin.
std::pair<double, bool> WeakWrong(bool one) { return one ? std::pair{0.73, true} : std::pair{1.51, false}; }
std::pair<double, bool> WeakFlipByte5(std::size_t bit, bool one) {
  return bit == 5 * 9 + 3 ? WeakWrong(one) : std::pair{1.0, one};
}
std::pair<double, bool> WeakFlipByte9(std::size_t bit, bool one) {
  return bit == 9 * 9 + 6 ? WeakWrong(one) : std::pair{1.0, one};
}

// The three 1 bits of byte 5 (0xC4) read as 0s, each just across the boundary: a repair
// may flip as many as three bits.
std::pair<double, bool> ThreeWeakFlipsByte5(std::size_t bit, bool one) {
  return bit == 5 * 9 + 1 || bit == 5 * 9 + 2 || bit == 5 * 9 + 6 ? WeakWrong(one) : std::pair{1.0, one};
}

// Two bits of byte 5 (0xC4) read the wrong way round, a 1 as 0 and a 0 as 1: the count of
// 1 bits, all the checksum knows, stays right.
std::pair<double, bool> CountKeepingSwapByte5(std::size_t bit, bool one) {
  return {1.0, bit == 5 * 9 + 2 || bit == 5 * 9 + 3 ? !one : one};
}

// An edge lost inside a byte: the frames after it fall one pulse out of step.
std::pair<double, bool> LostEdgeByte40(std::size_t bit, bool one) {
  return {bit == 40 * 9 + 3 ? SharpTape::kEdgeLost : 1.0, one};
}
std::pair<double, bool> LostEdgeByte120(std::size_t bit, bool one) {
  return {bit == 120 * 9 + 5 ? SharpTape::kEdgeLost : 1.0, one};
}

// A start pulse split in two: the frames after it fall one pulse the other way.
std::pair<double, bool> AddedEdgeByte60(std::size_t bit, bool one) {
  return {bit == 60 * 9 ? SharpTape::kEdgeAdded : 1.0, one};
}
std::pair<double, bool> AddedEdgeByte150(std::size_t bit, bool one) {
  return {bit == 150 * 9 ? SharpTape::kEdgeAdded : 1.0, one};
}

// The signal gone for twenty bytes: the framing is lost and must be found again after.
std::pair<double, bool> DropoutBytes40To60(std::size_t bit, bool one) {
  return {bit >= 40 * 9 + 4 && bit < 60 * 9 ? SharpTape::kEdgeLost : 1.0, one};
}
std::pair<double, bool> DropoutBytes120To140(std::size_t bit, bool one) {
  return {bit >= 120 * 9 + 2 && bit < 140 * 9 ? SharpTape::kEdgeLost : 1.0, one};
}

// A pulse of noise where the signal is gone: of scattered lengths, mostly no longer than a
// short one, now and then a long one. `i` picks it.
double NoisePeriodScale(std::size_t i) {
  std::uint32_t hash = static_cast<std::uint32_t>(i) * 2654435761u;
  hash = (hash ^ hash >> 15) * 2246822519u;
  hash ^= hash >> 13;
  const double u = static_cast<double>(hash >> 16) / 65536.0;
  return u < 0.9 ? 0.6 + 0.8 * u / 0.9 : 1.6 + 5 * (u - 0.9);
}

// The signal gone for twenty bytes while the noise goes on. The framing is lost, and the
// noise must not be taken for the gap after a copy.
std::pair<double, bool> NoiseIn(std::size_t bit, std::size_t firstByte, bool one) {
  if (bit < firstByte * 9 + 4 || bit >= (firstByte + 20) * 9) return {1.0, one};
  return {NoisePeriodScale(bit), false};
}
std::pair<double, bool> NoiseBytes40To60(std::size_t bit, bool one) { return NoiseIn(bit, 40, one); }
std::pair<double, bool> NoiseBytes120To140(std::size_t bit, bool one) { return NoiseIn(bit, 120, one); }

struct DamageCase {
  std::string Name;
  int Copies;
  DamageFn First;
  DamageFn Second;
  BlockStatus Expected;
  int RepairedBits;
};

class BodyDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(BodyDamageTest, RecoversAsFarAsTheCopiesAllow) {
  const DamageCase& c = GetParam();
  const std::vector<std::uint8_t> body = BodyBytes(200);
  const std::vector<std::uint8_t> header = HeaderBytes({'T', 'E', 'S', 'T'}, 200);
  SharpTape tape;
  tape.Block(header, true).Block(body, false, c.Copies, c.First, c.Second);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);

  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Header && program.Body);
  EXPECT_EQ(program.Header->Status, BlockStatus::Verified);
  EXPECT_EQ(program.Body->Status, c.Expected);
  EXPECT_EQ(program.Body->Copies, c.Copies);
  EXPECT_EQ(program.Body->RepairedBits, c.RepairedBits);
  EXPECT_EQ(program.Verified(), c.Expected != BlockStatus::Failed);
  if (c.Expected != BlockStatus::Failed) {
    EXPECT_EQ(program.Body->Data, body);
    EXPECT_TRUE(program.DamagedImageOffsets().empty());
  } else {
    // The bytes given are wrong, or, when two copies verify and differ, the report says
    // where they are in doubt.
    EXPECT_TRUE(program.Body->Data != body || !program.DamagedImageOffsets().empty());
    EXPECT_TRUE(program.Body->FailurePosition.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyDamageTest,
    ::testing::Values(
        DamageCase{"Clean", 2, Clean, Clean, BlockStatus::Verified, 0},
        DamageCase{"FirstCopyBroken", 2, StrongFlipByte5, Clean, BlockStatus::VerifiedSecondCopy, 0},
        DamageCase{"BothBrokenElsewhere", 2, WeakFlipByte5, WeakFlipByte9, BlockStatus::Merged, 0},
        DamageCase{"SingleCopyWeakBit", 1, WeakFlipByte5, Clean, BlockStatus::Repaired, 1},
        DamageCase{"BothBrokenSurelyElsewhere", 2, StrongFlipsBytes5And9, StrongFlipsBytes20And30,
                   BlockStatus::Merged, 0},
        DamageCase{"SingleCopyThreeWeakBits", 1, ThreeWeakFlipsByte5, Clean, BlockStatus::Repaired, 3},
        DamageCase{"BothBrokenAlike", 2, StrongFlipByte5, StrongFlipByte5, BlockStatus::Failed, 0},
        DamageCase{"SingleCopyBroken", 1, StrongFlipByte5, Clean, BlockStatus::Failed, 0},
        // Both copies pass the checksum but differ: it cannot say which is right.
        DamageCase{"FirstCopyWrongWithTheRightCount", 2, CountKeepingSwapByte5, Clean, BlockStatus::Failed,
                   0},
        DamageCase{"SecondCopyWrongWithTheRightCount", 2, Clean, CountKeepingSwapByte5, BlockStatus::Failed,
                   0},
        DamageCase{"FirstCopyLostAnEdge", 2, LostEdgeByte40, Clean, BlockStatus::VerifiedSecondCopy, 0},
        DamageCase{"BothCopiesLostAnEdgeElsewhere", 2, LostEdgeByte40, LostEdgeByte120, BlockStatus::Merged,
                   0},
        DamageCase{"BothCopiesGainedAnEdgeElsewhere", 2, AddedEdgeByte60, AddedEdgeByte150,
                   BlockStatus::Merged, 0},
        DamageCase{"BothCopiesLostAnEdgeAlike", 2, LostEdgeByte40, LostEdgeByte40, BlockStatus::Failed, 0},
        DamageCase{"SingleCopyLostAnEdge", 1, LostEdgeByte40, Clean, BlockStatus::Failed, 0},
        DamageCase{"FirstCopyDropsOut", 2, DropoutBytes40To60, Clean, BlockStatus::VerifiedSecondCopy, 0},
        DamageCase{"SecondCopyDropsOut", 2, Clean, DropoutBytes40To60, BlockStatus::Verified, 0},
        // Each copy holds what the other lost: the frames after each dropout are placed by
        // their agreement with the other copy, and the two together make the block.
        DamageCase{"BothCopiesDropOutElsewhere", 2, DropoutBytes40To60, DropoutBytes120To140,
                   BlockStatus::Merged, 0},
        DamageCase{"FirstCopyDropsOutIntoNoise", 2, NoiseBytes40To60, Clean, BlockStatus::VerifiedSecondCopy,
                   0},
        DamageCase{"BothCopiesDropOutIntoNoiseElsewhere", 2, NoiseBytes40To60, NoiseBytes120To140,
                   BlockStatus::Merged, 0},
        DamageCase{"BothCopiesDropOutAlike", 2, DropoutBytes40To60, DropoutBytes40To60, BlockStatus::Failed,
                   0},
        DamageCase{"SingleCopyDropsOut", 1, DropoutBytes40To60, Clean, BlockStatus::Failed, 0}),
    [](const auto& info) { return info.param.Name; });

// Damage to a single copy stays where it happened: the frames find their step again after
// a slip, and their framing after a dropout (placed by the end of the copy), so the bytes
// after it are read; the checksum alone is not trusted with the bytes read across a slip.
struct LocalDamageCase {
  std::string Name;
  DamageFn Damage;
  std::size_t Hit;                    // a byte the damage took
  std::size_t FirstDoubt, LastDoubt;  // every byte reported lies within these
  std::size_t MostDoubts;             // bytes reported at most
  std::size_t IntactFrom;             // every byte from here on was read right
};

class LocalDamageTest : public ::testing::TestWithParam<LocalDamageCase> {};

TEST_P(LocalDamageTest, OnlyTheBytesNearItAreInDoubt) {
  const LocalDamageCase& c = GetParam();
  const std::vector<std::uint8_t> body = BodyBytes(200);
  SharpTape tape;
  tape.Block(HeaderBytes({'H', 'I', 'T'}, 200), true).Block(body, false, 1, c.Damage, Clean);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  const BlockResult& read = *scan.Programs[0].Body;
  EXPECT_EQ(read.Status, BlockStatus::Failed);
  ASSERT_FALSE(read.DamagedOffsets.empty());
  EXPECT_GE(read.DamagedOffsets.front(), c.FirstDoubt);
  EXPECT_LE(read.DamagedOffsets.front(), c.Hit);
  EXPECT_GE(read.DamagedOffsets.back(), c.Hit);
  EXPECT_LE(read.DamagedOffsets.back(), c.LastDoubt);
  EXPECT_LE(read.DamagedOffsets.size(), c.MostDoubts);
  ASSERT_EQ(read.Data.size(), body.size());
  EXPECT_TRUE(std::equal(body.begin() + static_cast<std::ptrdiff_t>(c.IntactFrom), body.end(),
                         read.Data.begin() + static_cast<std::ptrdiff_t>(c.IntactFrom)));
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalDamageTest,
                         ::testing::Values(LocalDamageCase{"LostEdge", LostEdgeByte40, 40, 31, 49, 10, 42},
                                           LocalDamageCase{"Dropout", DropoutBytes40To60, 50, 30, 61, 32, 62},
                                           LocalDamageCase{"NoisyDropout", NoiseBytes40To60, 50, 30, 61, 32,
                                                           62}),
                         [](const auto& info) { return info.param.Name; });

// Noise over the end of the first copy, the whole gap and the beginning of the second: no
// gap is left to find the second copy by, and each copy holds what the other lost.
TEST(BodyDamage, NoiseOverTheGapBetweenTheCopies) {
  const std::vector<std::uint8_t> body = BodyBytes(200);
  const tape::BlockGrammar grammar = tape::GrammarOf(tape::Family::Mz700).Body;
  const auto noiseFrom = [](std::size_t frame) {
    return [frame](std::size_t bit, bool one) {
      return bit >= frame * 9 ? std::pair{NoisePeriodScale(bit), false} : std::pair{1.0, one};
    };
  };
  const auto noiseUpTo = [](std::size_t frame) {
    return [frame](std::size_t bit, bool one) {
      return bit < frame * 9 ? std::pair{NoisePeriodScale(bit + 5000), false} : std::pair{1.0, one};
    };
  };
  SharpTape tape;
  tape.Block(HeaderBytes({'G', 'A', 'P'}, 200), true).LeadIn(false).Frames(body, noiseFrom(170));
  for (int pulse = 0; pulse < tape::kLongsAfterCopy + grammar.CopyGapShorts; ++pulse)
    tape.Pulse(NoisePeriodScale(static_cast<std::size_t>(10000 + pulse)), false);
  tape.Frames(body, noiseUpTo(30)).Longs(tape::kLongsAfterCopy).Shorts(20).Silence(100000);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);

  ASSERT_EQ(scan.Programs.size(), 1u);
  const TapeProgram& program = scan.Programs[0];
  ASSERT_TRUE(program.Header && program.Body);
  EXPECT_EQ(program.Body->Status, BlockStatus::Merged);
  EXPECT_EQ(program.Body->Copies, 2);
  EXPECT_EQ(program.Body->Data, body);
}

// One short pulse of the gap between the copies lengthened by noise past the boundary: the
// shorts after it still belong to the gap, and the second copy begins where they end.
TEST(BodyDamage, GapBrokenByOneLongPulse) {
  const std::vector<std::uint8_t> body = BodyBytes(200);
  const tape::BlockGrammar grammar = tape::GrammarOf(tape::Family::Mz700).Body;
  const int before = grammar.CopyGapShorts / 2;
  SharpTape tape;
  tape.Block(HeaderBytes({'G', 'A', 'P'}, 200), true)
      .LeadIn(false)
      .Frames(body, StrongFlipByte5)
      .Longs(tape::kLongsAfterCopy)
      .Shorts(before)
      .Pulse(1.6, false)
      .Shorts(grammar.CopyGapShorts - before - 1)
      .Frames(body, Clean)
      .Longs(tape::kLongsAfterCopy)
      .Shorts(20)
      .Silence(100000);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);

  ASSERT_EQ(scan.Programs.size(), 1u);
  const BlockResult& read = *scan.Programs[0].Body;
  EXPECT_EQ(read.Status, BlockStatus::VerifiedSecondCopy);
  EXPECT_EQ(read.Data, body);
}

// A failed block says where on the recording it is damaged: over the bytes in doubt, or the
// whole first copy when none stands out.
TEST(DamagedSpans, CoverTheBytesInDoubt) {
  const std::vector<std::uint8_t> body = BodyBytes(200);
  for (const DamageFn damage : {LostEdgeByte40, StrongFlipByte5}) {
    SharpTape tape;
    tape.Block(HeaderBytes({'B', 'A', 'D'}, 200), true).Block(body, false, 2, damage, damage);
    const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);
    ASSERT_EQ(scan.Programs.size(), 1u);
    EXPECT_TRUE(scan.Programs[0].Header->DamagedSpans.empty());
    const BlockResult& read = *scan.Programs[0].Body;
    ASSERT_EQ(read.Status, BlockStatus::Failed);
    ASSERT_FALSE(read.DamagedSpans.empty());
    const SampleSpan copy = read.Place.FirstCopy;
    for (const SampleSpan& span : read.DamagedSpans) {
      EXPECT_LT(span.Start, span.End);
      EXPECT_GE(span.Start, copy.Start);
      EXPECT_LE(span.End, copy.End);
    }
    if (read.DamagedOffsets.empty()) {
      ASSERT_EQ(read.DamagedSpans.size(), 1u);
      EXPECT_EQ(read.DamagedSpans[0].Start, copy.Start);
      EXPECT_EQ(read.DamagedSpans[0].End, copy.End);
    } else {
      // A frame is about 9 pulses of about a third of a millisecond each.
      const double frame = (copy.End - copy.Start) / 202;
      const double first = copy.Start + frame * static_cast<double>(read.DamagedOffsets.front());
      EXPECT_NEAR(read.DamagedSpans.front().Start, first, frame);
      EXPECT_LT(read.DamagedSpans.back().End - read.DamagedSpans.front().Start,
                frame * static_cast<double>(read.DamagedOffsets.size() + 1));
    }
  }
}

TEST(TapeLayout, ReadsSeveralProgramsAndABodyWithoutHeader) {
  const std::vector<std::uint8_t> first = BodyBytes(70);
  const std::vector<std::uint8_t> second = BodyBytes(300);
  const std::vector<std::uint8_t> orphan = BodyBytes(40);
  SharpTape tape;
  tape.Block(HeaderBytes({'O', 'N', 'E'}, 70), true)
      .Block(first, false)
      .Block(HeaderBytes({'T', 'W', 'O'}, 300), true)
      .Block(second, false)
      .Block(orphan, false, 1);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);

  ASSERT_EQ(scan.Programs.size(), 3u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  EXPECT_EQ(scan.Programs[0].Body->Data, first);
  EXPECT_TRUE(scan.Programs[1].Verified());
  EXPECT_EQ(scan.Programs[1].Body->Data, second);
  // A body alone verifies by its own checksum but makes no verified program.
  EXPECT_FALSE(scan.Programs[2].Header.has_value());
  ASSERT_TRUE(scan.Programs[2].Body.has_value());
  EXPECT_EQ(scan.Programs[2].Body->Status, BlockStatus::Verified);
  EXPECT_EQ(scan.Programs[2].Body->Data, orphan);
  EXPECT_FALSE(scan.Programs[2].Verified());
}

TEST(TapeLayout, MarkWith41ShortsAndNoSeparatorPulse) {
  // As some MZ-2000 tapes have it: one more short, the last long is the first start bit.
  const std::vector<std::uint8_t> header = HeaderBytes({'V', 'A', 'R'}, 50);
  const std::vector<std::uint8_t> body = BodyBytes(50);
  SharpTape tape;
  tape.Shorts(3000).Longs(40).Shorts(41).Frames(header).Longs(1).Shorts(20).Silence(50000);
  tape.Shorts(3000).Longs(20).Shorts(21).Frames(body).Longs(1).Shorts(20).Silence(50000);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Verified());
  EXPECT_EQ(scan.Programs[0].Body->Data, body);
  EXPECT_EQ(scan.Programs[0].Body->Copies, 1);
}

// Headers whose checksum holds but that no machine writes: what a misread stretch of tape
// gives (zeros above all). None makes a verified program.
TEST(TapeLayout, ImplausibleHeadersDoNotVerify) {
  std::vector<std::uint8_t> noTerminator = HeaderBytes({'N', 'A', 'M', 'E'}, 64);
  std::fill(noTerminator.begin() + 1, noTerminator.begin() + 18, std::uint8_t{'A'});
  std::vector<std::uint8_t> attributeZero = HeaderBytes({'Z'}, 64);
  attributeZero[0] = 0x00;
  std::vector<std::uint8_t> attributeHigh = HeaderBytes({'H'}, 64);
  attributeHigh[0] = 0xFF;
  const std::vector<std::vector<std::uint8_t>> headers = {std::vector<std::uint8_t>(128, 0), noTerminator,
                                                          attributeZero, attributeHigh};
  for (const std::vector<std::uint8_t>& header : headers) {
    SharpTape tape;
    tape.Block(header, true).Block(BodyBytes(64), false);
    const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);
    ASSERT_EQ(scan.Programs.size(), 1u);
    ASSERT_TRUE(scan.Programs[0].Header);
    EXPECT_FALSE(scan.Programs[0].Header->Verified()) << int{header[0]} << " " << int{header[1]};
    // The report points at the attribute and the name.
    const std::vector<std::size_t> damaged = scan.Programs[0].DamagedImageOffsets();
    ASSERT_FALSE(damaged.empty());
    EXPECT_EQ(damaged.front(), 0u);
    EXPECT_EQ(damaged.back(), 17u);
    EXPECT_FALSE(scan.Programs[0].Header->DamagedSpans.empty());
    EXPECT_FALSE(scan.Programs[0].Verified());
    EXPECT_FALSE(scan.Succeeded());
  }
}

// The header asks for 192 bytes; the tape holds 143 zeros and their checksum (0, 0): the
// zeros verify as a block of their own length, but never as the body the header describes.
TEST(TapeLayout, BodyShorterThanItsHeaderSaysDoesNotVerify) {
  SharpTape tape;
  tape.Block(HeaderBytes({'S', 'H', 'O', 'R', 'T'}, 192), true)
      .Block(std::vector<std::uint8_t>(143, 0), false);
  const ScanResult scan = ScanRecording(tape.Render(kRate), kRate);
  ASSERT_EQ(scan.Programs.size(), 1u);
  EXPECT_TRUE(scan.Programs[0].Header->Verified());
  ASSERT_TRUE(scan.Programs[0].Body);
  EXPECT_FALSE(scan.Programs[0].Body->Verified());
  EXPECT_EQ(scan.Programs[0].Body->Data.size(), 192u);
  EXPECT_FALSE(scan.Programs[0].Verified());
}

TEST(Polarity, InvertedRecordingIsReadTheOtherWayUp) {
  SharpTape tape;
  tape.Block(HeaderBytes({'I', 'N', 'V'}, 64), true).Block(BodyBytes(64), false);
  std::vector<std::uint8_t> samples = tape.Render(kRate);
  const ScanResult upright = ScanRecording(samples, kRate);
  for (std::uint8_t& s : samples) s = static_cast<std::uint8_t>(255 - s);
  const ScanResult inverted = ScanRecording(samples, kRate);
  ASSERT_EQ(upright.Programs.size(), 1u);
  ASSERT_EQ(inverted.Programs.size(), 1u);
  EXPECT_TRUE(upright.Programs[0].Verified());
  EXPECT_TRUE(inverted.Programs[0].Verified());
  EXPECT_NE(upright.Inverted, inverted.Inverted);
}

TEST(HostileInput, NoiseSilenceAndTinySpansFindNothing) {
  std::vector<std::uint8_t> noise(200000);
  std::uint32_t state = 12345;
  for (std::uint8_t& s : noise) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<std::uint8_t>(state >> 24);
  }
  EXPECT_TRUE(ScanRecording(noise, kRate).Programs.empty());
  EXPECT_TRUE(ScanRecording(std::vector<std::uint8_t>(100000, 0), kRate).Programs.empty());
  EXPECT_TRUE(ScanRecording(std::vector<std::uint8_t>{}, kRate).Programs.empty());
  EXPECT_TRUE(ScanRecording(std::vector<std::uint8_t>{1}, 0).Programs.empty());
  // A tape cut off in the middle of its header still gives a program, unverified.
  SharpTape tape;
  tape.Block(HeaderBytes({'C', 'U', 'T'}, 64), true);
  std::vector<std::uint8_t> samples = tape.Render(kRate);
  samples.resize(samples.size() / 2 + 30000);
  const ScanResult cut = ScanRecording(samples, kRate);
  for (const TapeProgram& program : cut.Programs) EXPECT_FALSE(program.Verified());
}

}  // namespace
}  // namespace tapirex::recovery
